/*
 * Plays a Lottie file by rendering one frame at a time into an image and painting that image
 * centred in a fixed box. A timer calls advanceFrame(), which moves on, wraps or stops, and
 * showFrame() renders and asks for a repaint. Without a loaded animation neither playing nor
 * resting renders anything, and the paint step finds no image.
 */
#include "designkit/Feedback/QuarnAnimationView.h"

#include <QPainter>
#include <cmath>
#include <rlottie.h>

namespace quarn::kit {

QuarnAnimationView::QuarnAnimationView(QString filename, AnimationLoopMode loopMode, double width, double height,
                                       std::optional<double> animationSpeed, ContentMode contentMode,
                                       bool playTrigger, Bundle bundle, QWidget* parent)
    : QWidget(parent)
    , loopMode_(loopMode)
    , contentMode_(contentMode)
{
    // Comes before any frame is shown, because showFrame() scales to the widget's size.
    setFixedSize(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
    if (const auto file = resourceURL(bundle, filename, QStringLiteral("json")))
        animation_ = rlottie::Animation::loadFromFile(file->string());
    // A missing, zero or negative speed leaves the default of 1, so the division below never meets
    // a zero speed.
    if (animationSpeed && *animationSpeed > 0)
        speed_ = *animationSpeed;
    connect(&frameTimer_, &QTimer::timeout, this, &QuarnAnimationView::advanceFrame);
    // At 30 frames a second and speed 2 this is 1000 / 60, rounded to 17 ms.
    if (animation_)
        frameTimer_.setInterval(static_cast<int>(std::lround(1000 / (animation_->frameRate() * speed_))));
    if (playTrigger)
        play();
    else if (animation_)
        showFrame(endFrame());
}

// Defined here, where rlottie's type is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
QuarnAnimationView::~QuarnAnimationView() = default;

// Frames count from 0, so 60 frames end at 59. It is also 0 when there is no animation.
std::size_t QuarnAnimationView::endFrame() const
{
    return animation_ && animation_->totalFrame() > 0 ? animation_->totalFrame() - 1 : 0;
}

void QuarnAnimationView::setPlayTrigger(bool playTrigger)
{
    if (playTrigger) {
        // A running animation is not restarted, but one that played once to its end has a stopped
        // timer and plays again.
        if (!isPlaying())
            play();
        return;
    }
    frameTimer_.stop();
    if (animation_)
        showFrame(endFrame());
}

void QuarnAnimationView::play()
{
    if (!animation_)
        return;
    // Resting leaves the last frame current, so a new play begins at 0.
    showFrame(frame_ >= endFrame() ? 0 : frame_);
    frameTimer_.start();
}

void QuarnAnimationView::advanceFrame()
{
    if (frame_ < endFrame()) {
        showFrame(frame_ + 1);
        return;
    }
    if (loopMode_ == AnimationLoopMode::loop)
        showFrame(0);
    else
        frameTimer_.stop();
}

// Needs a loaded animation, as it uses the pointer unchecked.
void QuarnAnimationView::showFrame(std::size_t frame)
{
    frame_ = frame;
    std::size_t imageWidth = 0, imageHeight = 0;
    animation_->size(imageWidth, imageHeight);
    // Rendered in device pixels for sharpness: a box of 100 at ratio 2 gives 200. Setting the
    // ratio on the image afterwards brings it back to 100 when drawn.
    const QSize box = size() * devicePixelRatio();
    const QSize fitted = QSize(static_cast<int>(imageWidth), static_cast<int>(imageHeight))
                             .scaled(box, contentMode_ == ContentMode::fit ? Qt::KeepAspectRatio
                                                                           : Qt::KeepAspectRatioByExpanding);
    image_ = QImage(fitted, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared first.
    image_.fill(Qt::transparent);
    // The surface writes straight into the image's memory, so image_ must not be replaced before
    // renderSync() returns.
    rlottie::Surface surface(reinterpret_cast<std::uint32_t*>(image_.bits()), static_cast<std::size_t>(fitted.width()),
                             static_cast<std::size_t>(fitted.height()), static_cast<std::size_t>(image_.bytesPerLine()));
    animation_->renderSync(frame_, surface);
    image_.setDevicePixelRatio(devicePixelRatio());
    update();
}

void QuarnAnimationView::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setClipRect(rect());
    const QSizeF drawn = image_.deviceIndependentSize();
    // An image wider than the box gets a negative start, (100 - 200) / 2 = -50, and the clip cuts
    // both sides equally.
    painter.drawImage(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), image_);
}

} // namespace quarn::kit
