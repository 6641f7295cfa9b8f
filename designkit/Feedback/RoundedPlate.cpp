/*
 * Fills the whole widget with one antialiased rounded shape, calling the colour function inside
 * each paint, so a new colour needs only a repaint; the function must not be empty.
 */
#include "designkit/Feedback/RoundedPlate.h"

#include <QPainter>
#include <QPainterPath>

namespace quarn::kit {

RoundedPlate::RoundedPlate(double cornerRadius, std::function<QColor()> fill, QWidget* parent)
    : QWidget(parent)
    , cornerRadius_(cornerRadius)
    , fill_(std::move(fill))
{
}

void RoundedPlate::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(rect(), cornerRadius_, cornerRadius_);
    painter.fillPath(plate, fill_());
}

} // namespace quarn::kit
