#pragma once

#include "designkit/Feedback/ViewTimer.h"
#include "designkit/Theme/QuarnAsset.h"

#include <QWidget>
#include <functional>

namespace quarn::kit {

class PresenceTransition;

// Makes any content a tap target that confirms its action: a tap anywhere in
// the content's frame shows a small success badge over it for 0.8 seconds,
// then runs the caller's action. Taps while the badge shows run the action
// again without extending the badge. The badge fades in and out on a quick
// spring. The hide timer belongs to the view.
class SuccessOverlayButton : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds badgeDuration{800};

    SuccessOverlayButton(QString successText, QuarnAssetType image, QWidget* content, std::function<void()> onTap,
                         ViewTimerFactory timers = qtViewTimers(), QWidget* parent = nullptr);

    bool isSuccessVisible() const { return isSuccessVisible_; }
    QWidget* badge() const { return badge_; }
    PresenceTransition* transition() const { return transition_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setSuccessVisible(bool visible);
    void placeBadge();

    std::function<void()> onTap_;
    std::unique_ptr<ViewTimer> hideTimer_;
    bool isSuccessVisible_ = false;
    QWidget* badge_;
    PresenceTransition* transition_;
};

} // namespace quarn::kit
