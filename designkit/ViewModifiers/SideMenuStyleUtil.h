#pragma once

#include <QObject>

namespace quarn::kit {

// The style of a side menu, shared by the views that show it. Lives on the
// main thread; `isCompactWillChange` fires before each change of the flag and
// `isCompactChanged` after it.
class SideMenuStyleUtil final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isCompact READ isCompact WRITE setIsCompact NOTIFY isCompactChanged)

public:
    explicit SideMenuStyleUtil(bool isCompact = false, QObject* parent = nullptr);

    bool isCompact() const { return isCompact_; }
    // Every assignment is a change, as a published property reports it, even of the same value.
    void setIsCompact(bool isCompact);

signals:
    void isCompactWillChange(bool newValue);
    void isCompactChanged(bool isCompact);

private:
    bool isCompact_ = false;
};

} // namespace quarn::kit
