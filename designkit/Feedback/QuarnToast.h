#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/Feedback/ViewTimer.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace quarn::kit {

class QuarnCapsuleButton;
class PresenceTransition;

struct ToastAction {
    QString text;
    std::function<void()> onTap;
};

// The kit's transient notification: a capsule card with a message and an
// optional action button, shown while the caller's `isPresented` is true and
// hidden `duration` seconds after each appearance by writing false to it.
// A change of `isPresented` slides the card up from below on the way in, and
// down while fading on the way out, with the system's ease-in-out curve.
// The dismissal timer belongs to the toast: it restarts with each appearance
// and stops when the caller hides the toast or the toast is destroyed.
class QuarnToast : public QWidget {
    Q_OBJECT
public:
    QuarnToast(QString message, Binding<bool>& isPresented, double duration, std::optional<ToastAction> action,
               ViewTimerFactory timers = qtViewTimers(), QWidget* parent = nullptr);

    QLabel* messageLabel() const { return message_; }
    QuarnCapsuleButton* actionButton() const { return actionButton_; }
    PresenceTransition* transition() const { return transition_; }

    // Distance of the card from the bottom of its host, and its tallest frame.
    static constexpr int bottomPadding = 50;
    static constexpr int maximumHeight = 200;
    // The system's default length of an animation.
    static constexpr std::chrono::milliseconds transitionDuration{350};

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(bool animated);

    Binding<bool>& isPresented_;
    double duration_;
    bool presented_ = false;
    std::unique_ptr<ViewTimer> dismissal_;
    QLabel* message_;
    QuarnCapsuleButton* actionButton_ = nullptr;
    PresenceTransition* transition_;
};

// Lays a toast over the bottom centre of `host`, outside its layout, and
// keeps it there as the host resizes.
QuarnToast* quarnToast(QWidget* host, QString message, Binding<bool>& isPresented, double duration,
                       std::optional<ToastAction> action = std::nullopt, ViewTimerFactory timers = qtViewTimers());

// Demonstrates the toast with and without its action.
class ToastPreview : public QWidget {
    Q_OBJECT
public:
    explicit ToastPreview(QWidget* parent = nullptr);

private:
    // The demo's toasts stay: their bindings hold true whatever is written.
    Binding<bool> alwaysShownWithAction_{true};
    Binding<bool> alwaysShown_{true};
};

} // namespace quarn::kit
