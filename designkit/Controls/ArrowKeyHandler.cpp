#include "designkit/Controls/ArrowKeyHandler.h"

#include "designkit/Controls/CounterSteps.h"

#include <QKeyEvent>
#include <QWidget>

namespace quarn::kit {

ArrowKeyHandler::ArrowKeyHandler(Binding<std::int64_t>& value, QWidget* field)
    : QObject(field)
    , value_(value)
{
    // Events reach a widget's filter only while it has the focus, so the
    // rest of the application keeps its arrow keys.
    field->installEventFilter(this);
}

bool ArrowKeyHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Up:
        value_.set(counterRaised(value_.value(), arrowStep));
        return true;
    case Qt::Key_Down:
        value_.set(counterLowered(value_.value(), arrowStep, arrowFloor));
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace quarn::kit
