/*
 * Draws a ring of spokes whose brightest one moves on with a timer. The timer is also the
 * animation's only on/off state: isAnimating() reads it, and paintEvent() draws nothing unless it
 * runs. Stopping leaves leadingSpoke_ alone, so a restart goes on from the same spoke.
 */
#include "designkit/Controls/SpinningProgressIndicator.h"

#include <QPainter>
#include <chrono>
#include <cmath>

namespace quarn::kit {

namespace {

// One turn a second.
constexpr std::chrono::milliseconds tick{1000 / SpinningProgressIndicator::spokeCount};

} // namespace

SpinningProgressIndicator::SpinningProgressIndicator(ControlSize controlSize, QWidget* parent)
    : QWidget(parent)
    , controlSize_(controlSize)
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
    // 1000 / 12 in whole milliseconds is 83, so a full turn takes 996 ms.
    timer_.setInterval(tick);
    connect(&timer_, &QTimer::timeout, this, &SpinningProgressIndicator::advance);
}

int SpinningProgressIndicator::side(ControlSize controlSize)
{
    switch (controlSize) {
    case ControlSize::small: return 16;
    case ControlSize::regular: return 32;
    case ControlSize::large: return 48;
    }
    return 32;
}

QSize SpinningProgressIndicator::sizeHint() const
{
    return QSize(side(controlSize_), side(controlSize_));
}

void SpinningProgressIndicator::setTint(std::optional<Color> tint)
{
    tint_ = std::move(tint);
    update();
}

void SpinningProgressIndicator::startAnimation()
{
    timer_.start();
    update();
}

void SpinningProgressIndicator::stopAnimation()
{
    timer_.stop();
    // Clears the last frame, as the stopped timer will ask for no further repaint.
    update();
}

void SpinningProgressIndicator::advance()
{
    leadingSpoke_ = (leadingSpoke_ + 1) % spokeCount;
    update();
}

void SpinningProgressIndicator::paintEvent(QPaintEvent*)
{
    if (!isAnimating())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = tint_ ? tint_->resolved() : palette().color(QPalette::WindowText);
    const double radius = std::min(width(), height()) / 2.0;
    // The three sizes have radii of 8, 16 and 24 and so widths of 1.6, 3.2 and 4.8; the minimum
    // matters only below a radius of 7.5.
    const double spokeWidth = std::max(1.5, radius / 5);
    painter.translate(rect().center() + QPointF(0.5, 0.5));
    for (int spoke = 0; spoke < spokeCount; ++spoke) {
        // Spokes fade behind the leading one, as the Mac's spinner does.
        const int behind = (leadingSpoke_ - spoke + spokeCount) % spokeCount;
        QColor shade = color;
        // With spoke 2 leading, spoke 1 is 1 behind and keeps about 0.93 of the alpha, while spoke
        // 3 is (2 - 3 + 12) % 12 = 11 behind and keeps 0.25.
        shade.setAlphaF(static_cast<float>(color.alphaF() * (1.0 - 0.75 * behind / (spokeCount - 1))));
        // Without the save and restore the rotations would add up from spoke to spoke.
        painter.save();
        painter.rotate(360.0 * spoke / spokeCount);
        painter.setPen(QPen(shade, spokeWidth, Qt::SolidLine, Qt::RoundCap));
        // The round cap reaches half the pen's width beyond the line, so the outer end is drawn in
        // by that much to stay within the radius.
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius + spokeWidth / 2));
        painter.restore();
    }
}

} // namespace quarn::kit
