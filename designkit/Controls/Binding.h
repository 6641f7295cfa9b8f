#pragma once

#include <QObject>
#include <concepts>
#include <type_traits>
#include <utility>

namespace quarn::kit {

// The signal half of a Binding; Qt's meta-object system needs a class that is
// not a template.
class BindingNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // After every change of the value.
    void changed();
};

// A two-way binding: one value shared by its owner and the controls that show
// and edit it. Whoever writes through set() or modify() makes every reader
// hear changed(), so owner and control always see the same value. A control
// keeps a reference to its binding and uses it only while handling input or
// the binding's signal, so a binding that is a member of the view owning the
// control lives long enough.
template <class Value>
class Binding : public BindingNotifier {
public:
    explicit Binding(Value value = Value{}, QObject* parent = nullptr)
        : BindingNotifier(parent)
        , value_(std::move(value))
    {
    }

    const Value& value() const { return value_; }

    // Stores `value`; a value equal to the stored one changes nothing.
    void set(Value value)
    {
        if constexpr (std::equality_comparable<Value>) {
            if (value == value_)
                return;
        }
        value_ = std::move(value);
        emit changed();
    }

    // Runs `change` on the stored value and returns what it returns; a value
    // that compares equal afterwards announces no change.
    template <class Change>
    decltype(auto) modify(Change&& change)
    {
        if constexpr (std::equality_comparable<Value>) {
            const Value before = value_;
            return finish(std::forward<Change>(change), [&] { return !(before == value_); });
        } else {
            return finish(std::forward<Change>(change), [] { return true; });
        }
    }

private:
    template <class Change, class HasChanged>
    decltype(auto) finish(Change&& change, HasChanged hasChanged)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<Change, Value&>>) {
            std::forward<Change>(change)(value_);
            if (hasChanged())
                emit changed();
        } else {
            auto result = std::forward<Change>(change)(value_);
            if (hasChanged())
                emit changed();
            return result;
        }
    }

    Value value_;
};

} // namespace quarn::kit
