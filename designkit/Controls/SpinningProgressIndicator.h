#pragma once

#include "designkit/Theme/Colors.h"

#include <QTimer>
#include <QWidget>
#include <optional>

namespace quarn::kit {

// The kit's one indeterminate spinner: twelve spokes, the brightest turning
// round while it animates. It draws nothing while stopped. Its colour is the
// tint, else the view's text colour.
class SpinningProgressIndicator : public QWidget {
    Q_OBJECT
public:
    enum class ControlSize { small, regular, large };

    explicit SpinningProgressIndicator(ControlSize controlSize = ControlSize::regular, QWidget* parent = nullptr);

    static int side(ControlSize controlSize);
    static constexpr int spokeCount = 12;

    void setTint(std::optional<Color> tint);
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return timer_.isActive(); }
    // The spoke drawn brightest; it moves on by one on each tick of the animation.
    int leadingSpoke() const { return leadingSpoke_; }
    // Moves the brightest spoke on by one.
    void advance();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ControlSize controlSize_;
    std::optional<Color> tint_;
    QTimer timer_;
    int leadingSpoke_ = 0;
};

} // namespace quarn::kit
