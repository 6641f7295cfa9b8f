#pragma once

#include "designkit/Controls/Binding.h"

#include <QObject>
#include <cstdint>

class QWidget;

namespace quarn::kit {

// Lets the Up and Down arrow keys raise or lower the counter's value by 512
// (never below 512), but only while `field` has the keyboard focus: every
// other view keeps its arrow keys. It lives and dies with the field.
class ArrowKeyHandler : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t arrowStep = 512;
    static constexpr std::int64_t arrowFloor = 512;

    ArrowKeyHandler(Binding<std::int64_t>& value, QWidget* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Binding<std::int64_t>& value_;
};

} // namespace quarn::kit
