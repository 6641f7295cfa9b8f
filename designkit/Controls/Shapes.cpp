/*
 * Fills a widget's rectangle with a rounded shape, resolving the colour at each paint rather than
 * keeping the resolved value.
 */
#include "designkit/Controls/Shapes.h"

#include <QPainter>

namespace quarn::kit {

RoundedFill::RoundedFill(Color fill, std::optional<double> cornerRadius, QWidget* parent)
    : QWidget(parent)
    , fill_(std::move(fill))
    , cornerRadius_(cornerRadius)
{
}

void RoundedFill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A radius of 0 is still present and gives square corners; only an absent one gives the
    // capsule.
    if (cornerRadius_)
        shape.addRoundedRect(QRectF(rect()), *cornerRadius_, *cornerRadius_);
    else
        shape = capsulePath(QRectF(rect()));
    painter.fillPath(shape, fill_.resolved());
}

} // namespace quarn::kit
