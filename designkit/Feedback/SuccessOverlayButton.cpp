/*
 * Wraps a content widget so that a left release inside its frame shows a badge and, in the same
 * call, runs the caller's action. Taps and the hide timer both go through setSuccessVisible, which
 * keeps the flag, the transition and the timer in step. The badge lies over the layout and not in
 * it, so it is placed by hand when shown and on every resize.
 */
#include "designkit/Feedback/SuccessOverlayButton.h"

#include "designkit/Feedback/PresenceTransition.h"
#include "designkit/Feedback/RoundedPlate.h"
#include "designkit/Theme/Colors.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/Metrics.h"
#include "designkit/Theme/ViewHelpers.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace quarn::kit {

namespace {

constexpr int badgeSpacing = 8;
constexpr int badgeVerticalPadding = 8;
constexpr double badgeCornerRadius = 8;
constexpr double badgeImageSize = 20; // the large image scale
constexpr double springResponse = 0.15;
constexpr double springDampingFraction = 0.7;

class SuccessBadge : public RoundedPlate {
public:
    SuccessBadge(const QString& text, const QuarnAssetType& image, QWidget* parent)
        : RoundedPlate(badgeCornerRadius, [] { return Color::appSecondary().resolved(); }, parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(Metrics::defaultPadding, badgeVerticalPadding, Metrics::defaultPadding,
                                badgeVerticalPadding);
        row->setSpacing(badgeSpacing);
        row->addWidget(new QuarnAsset(image, true, std::nullopt, badgeImageSize, Color::textPrimary()));
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(Font::custom(QStringLiteral("Poppins-Medium"), 12));
        row->addWidget(label);
        // The badge covers part of the button, so taps on it have to fall through to the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

};

} // namespace

SuccessOverlayButton::SuccessOverlayButton(QString successText, QuarnAssetType image, QWidget* content,
                                           std::function<void()> onTap, ViewTimerFactory timers, QWidget* parent)
    : QWidget(parent)
    , onTap_(std::move(onTap))
    , hideTimer_(timers())
    , badge_(new SuccessBadge(successText, image, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // The whole frame takes the tap, transparent parts of the content too.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* fade = new QGraphicsOpacityEffect(badge_);
    // The badge now owns the effect, while the transition's callback holds a plain pointer to it:
    // setting another effect on the badge would delete this one under the callback.
    badge_->setGraphicsEffect(fade);
    transition_ = new PresenceTransition(badge_, spring(springResponse, springDampingFraction),
                                         [fade](double presence, bool) { fade->setOpacity(presence); });
    badge_->hide();
}

void SuccessOverlayButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A release can arrive after the pointer was dragged out of the frame; that cancels the tap.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The badge first, so it shows however long the action takes.
    setSuccessVisible(true);
    if (onTap_)
        onTap_();
}

void SuccessOverlayButton::setSuccessVisible(bool visible)
{
    // A second tap at 500 ms stops here, so the timer is not restarted and the badge still goes
    // 800 ms after the first.
    if (visible == isSuccessVisible_)
        return;
    isSuccessVisible_ = visible;
    transition_->setPresent(visible);
    if (visible) {
        placeBadge();
        hideTimer_->start(badgeDuration, [this] { setSuccessVisible(false); });
    }
}

void SuccessOverlayButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBadge();
}

void SuccessOverlayButton::placeBadge()
{
    const QSize size = badge_->sizeHint();
    // Worked out from the two centres: in a 401 by 101 button a 101 by 37 badge has centres (200,
    // 50) and (50, 18), so it lands at (150, 32).
    badge_->setGeometry(QRect(QPoint(), size).translated(rect().center() - QRect(QPoint(), size).center()));
    badge_->raise();
}

} // namespace quarn::kit
