#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace quarn {

// Observers of one kind of announcement. Subscriptions end when their token goes
// away. Main-thread objects use it, so it takes no locks.
template <typename... Arguments>
class ChangeSignal {
    using Observers = std::map<std::uint64_t, std::function<void(const Arguments&...)>>;

public:
    // Ends its subscription when destroyed; outliving the signal is harmless.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(std::weak_ptr<Observers> observers, std::uint64_t key)
            : observers_(std::move(observers)), key_(key)
        {
        }
        Subscription(Subscription&& other) noexcept
            : observers_(std::exchange(other.observers_, {})), key_(other.key_)
        {
        }
        Subscription& operator=(Subscription&& other) noexcept
        {
            if (this != &other) {
                cancel();
                observers_ = std::exchange(other.observers_, {});
                key_ = other.key_;
            }
            return *this;
        }
        ~Subscription() { cancel(); }

        void cancel()
        {
            if (const auto observers = observers_.lock())
                observers->erase(key_);
            observers_.reset();
        }

    private:
        std::weak_ptr<Observers> observers_;
        std::uint64_t key_ = 0;
    };

    [[nodiscard]] Subscription subscribe(std::function<void(const Arguments&...)> observer)
    {
        const auto key = nextKey_++;
        observers_->emplace(key, std::move(observer));
        return Subscription(observers_, key);
    }

    void send(const Arguments&... arguments) const
    {
        const auto snapshot = *observers_; // an observer may unsubscribe while being told
        for (const auto& [key, observer] : snapshot)
            observer(arguments...);
    }

private:
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
    std::uint64_t nextKey_ = 1;
};

// An object whose published fields announce each change before it takes effect,
// so that views showing it redraw.
class ObservableObject {
public:
    ChangeSignal<> objectWillChange;
};

// A published field: setting it first tells the owner's observers, then the
// field's own (with the new value), then stores the value.
template <typename Value>
class Published {
public:
    explicit Published(Value value = {}) : value_(std::move(value)) {}

    const Value& get() const { return value_; }

    void set(ObservableObject& owner, Value value)
    {
        owner.objectWillChange.send();
        publisher.send(value);
        value_ = std::move(value);
    }

    // Changes the value in place, which for a large value costs far less than
    // a new one, then tells the owner's observers and the field's own (with the
    // new value). Unlike set(), the field already holds the new value when its
    // observers are told.
    template <typename Change>
    void modify(ObservableObject& owner, Change&& change)
    {
        owner.objectWillChange.send();
        std::forward<Change>(change)(value_);
        publisher.send(value_);
    }

    ChangeSignal<Value> publisher;

private:
    Value value_;
};

} // namespace quarn
