#pragma once

#include "designkit/Theme/KitBundle.h"
#include "designkit/Theme/QuarnAsset.h"

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

namespace rlottie {
class Animation;
}

namespace quarn::kit {

enum class AnimationLoopMode { playOnce, loop };

// A Lottie animation from a bundle in a box of fixed size: playing while
// `playTrigger` is true, else resting on its last frame. A file that cannot
// be read leaves the box empty.
class QuarnAnimationView : public QWidget {
    Q_OBJECT
public:
    QuarnAnimationView(QString filename, AnimationLoopMode loopMode, double width, double height,
                       std::optional<double> animationSpeed, ContentMode contentMode, bool playTrigger,
                       Bundle bundle = kitBundle(), QWidget* parent = nullptr);
    ~QuarnAnimationView() override;

    void setPlayTrigger(bool playTrigger);
    bool isPlaying() const { return frameTimer_.isActive(); }
    bool hasAnimation() const { return animation_ != nullptr; }
    std::size_t currentFrame() const { return frame_; }
    std::size_t endFrame() const;
    // Moves a playing animation on by one frame, as its timer does.
    void advanceFrame();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showFrame(std::size_t frame);
    void play();

    std::unique_ptr<rlottie::Animation> animation_;
    AnimationLoopMode loopMode_;
    ContentMode contentMode_;
    double speed_ = 1;
    std::size_t frame_ = 0;
    QImage image_;
    QTimer frameTimer_;
};

} // namespace quarn::kit
