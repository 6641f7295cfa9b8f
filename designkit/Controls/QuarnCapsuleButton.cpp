/*
 * Draws a one-line text button whose painted shape and clickable shape both come from the same
 * capsule rectangle, so what is seen and what takes the click agree. The constructor fixes the
 * height, while sizeHint derives the width from the text and the fixed size policy makes a layout
 * keep to it. Mouse and keyboard activation both reach the stored action through the clicked
 * signal.
 */
#include "designkit/Controls/QuarnCapsuleButton.h"

#include "designkit/Controls/FocusRing.h"
#include "designkit/Controls/Shapes.h"
#include "designkit/Theme/Metrics.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace quarn::kit {

QuarnCapsuleButton::QuarnCapsuleButton(QString title, QFont font, Color forground, Color background, double height,
                                       std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , forground_(std::move(forground))
    , background_(std::move(background))
    , height_(height)
    , action_(std::move(action))
{
    setText(title);
    setFont(font);
    setFixedHeight(static_cast<int>(std::lround(height_)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_)
            action_();
    });
    FocusRing::attach(this, FocusRing::capsule);
}

QSize QuarnCapsuleButton::sizeHint() const
{
    // Rounded up so that the text keeps its full width: an advance of 40.2 reserves 41 pixels
    // before the padding.
    const int textWidth = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    return QSize(textWidth + 2 * Metrics::defaultPadding, static_cast<int>(std::lround(height_)));
}

QRectF QuarnCapsuleButton::capsule() const
{
    return QRectF(rect());
}

bool QuarnCapsuleButton::hitButton(const QPoint& position) const
{
    // The half-pixel shift tests the centre of the pixel, so position (0, 0) is checked as (0.5,
    // 0.5).
    return capsulePath(capsule()).contains(QPointF(position) + QPointF(0.5, 0.5));
}

void QuarnCapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(capsulePath(capsule()), background_.resolved());
    painter.setPen(forground_.resolved());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace quarn::kit
