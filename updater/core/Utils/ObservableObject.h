#pragma once

#include <QObject>

#include <utility>

namespace quarn::updater {

// A main-thread object whose published fields the views read: every assignment
// through `publish` is followed by `changed`, after which the views re-read.
class ObservableObject : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void changed();

protected:
    template <class T, class Value>
    void publish(T& field, Value&& value)
    {
        field = std::forward<Value>(value);
        emit changed();
    }
};

} // namespace quarn::updater
