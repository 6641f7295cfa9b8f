/*
 * Shows a capsule message that slides in, waits and removes itself. The caller's flag drives
 * everything: a change reaches follow(), which runs the transition and starts or stops the timer,
 * and the timer ends a showing by writing false to the same flag, which leads back to follow().
 * The transition moves only the painted image through a graphics effect, so the widget's geometry
 * stays put. Toasts made through quarnToast() also get a helper that positions them over their
 * host.
 */
#include "designkit/Feedback/QuarnToast.h"

#include "designkit/Controls/QuarnCapsuleButton.h"
#include "designkit/Feedback/PresenceTransition.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/Colors.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/Metrics.h"
#include "designkit/Theme/ViewHelpers.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace quarn::kit {

namespace {

constexpr int rowSpacing = 24;
constexpr int horizontalPadding = 24;
constexpr int verticalPadding = 12;
constexpr double actionHeight = 38;
constexpr double actionBackgroundOpacity = 0.3;

// Draws the card moved down by `offset` and at `opacity`, the card's own
// place in the layout unchanged.
class SlideFadeEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void set(double offset, double opacity)
    {
        offset_ = offset;
        opacity_ = opacity;
        // The bounding rectangle depends on the offset, so Qt has to be told of the change before
        // the repaint; otherwise the shifted image could be cut off.
        updateBoundingRect();
        update();
    }

    // Extends the area downwards only: a card 60 high with an offset of 30 needs 90. A negative
    // offset adds nothing.
    QRectF boundingRectFor(const QRectF& rect) const override { return rect.adjusted(0, 0, 0, std::max(0.0, offset_)); }

protected:
    void draw(QPainter* painter) override
    {
        // At rest the card is painted directly, without the detour through a pixmap.
        if (offset_ == 0 && opacity_ >= 1) {
            drawSource(painter);
            return;
        }
        QPoint origin;
        const QPixmap card = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
        painter->save();
        // Keeps the opacity within 0 to 1 whatever the caller passes to set().
        painter->setOpacity(std::clamp(opacity_, 0.0, 1.0));
        painter->drawPixmap(QPointF(origin) + QPointF(0, offset_), card);
        painter->restore();
    }

private:
    double offset_ = 0;
    double opacity_ = 1;
};

// Keeps a toast at the bottom centre of its host.
class ToastPlacement : public QObject {
public:
    // As a child of the toast it is destroyed with it, and Qt then drops the event filter from the
    // host. The first place() is needed because no resize may follow.
    ToastPlacement(QWidget* host, QuarnToast* toast)
        : QObject(toast)
        , host_(host)
        , toast_(toast)
    {
        host->installEventFilter(this);
        place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The host already has its new size when this event arrives. Returning false lets the host
        // handle the event as usual.
        if (watched == host_ && event->type() == QEvent::Resize)
            place();
        return false;
    }

    void place()
    {
        const int width = std::min(toast_->sizeHint().width(), host_->width());
        // Wrapped text makes the height depend on the width; the size hint serves when the layout
        // reports no such height. The cap is 200 - 50 = 150, so card and bottom gap together stay
        // within maximumHeight.
        const int height = std::min(toast_->heightForWidth(width) > 0 ? toast_->heightForWidth(width)
                                                                      : toast_->sizeHint().height(),
                                    QuarnToast::maximumHeight - QuarnToast::bottomPadding);
        // In an 800x600 host, a 300x62 card goes to x = (800 - 300) / 2 = 250 and y = 600 - 50 -
        // 62 = 488.
        toast_->setGeometry((host_->width() - width) / 2, host_->height() - QuarnToast::bottomPadding - height, width,
                            height);
        toast_->raise();
    }

private:
    QWidget* host_;
    QuarnToast* toast_;
};

} // namespace

QuarnToast::QuarnToast(QString message, Binding<bool>& isPresented, double duration,
                       std::optional<ToastAction> action, ViewTimerFactory timers, QWidget* parent)
    : QWidget(parent)
    , isPresented_(isPresented)
    , duration_(duration)
    , dismissal_(timers())
    , message_(new QLabel(message, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    row->setSpacing(rowSpacing);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    message_->setFont(Font::custom(QStringLiteral("Poppins-Medium"), 20));
    applyTint(message_, Color::appSecondary());
    row->addWidget(message_);
    if (action) {
        actionButton_ = new QuarnCapsuleButton(
            action->text, Font::custom(QStringLiteral("Poppins-Medium"), 16), Color::appSecondary(),
            withOpacity(Color::appSecondary(), actionBackgroundOpacity),
            actionHeight, std::move(action->onTap), this);
        row->addWidget(actionButton_);
    }
    // The capsule's shadow lies wholly under the capsule it is clipped to, so
    // none of it shows and none is drawn.
    setAttribute(Qt::WA_TranslucentBackground);

    auto* slideFade = new SlideFadeEffect(this);
    // The widget takes ownership of the effect, so the pointer captured below is valid as long as
    // the effect stays installed.
    setGraphicsEffect(slideFade);
    // In: up from its own height below. Out: down the same way, fading.
    transition_ = new PresenceTransition(this, easeInOut(transitionDuration),
                                         [this, slideFade](double presence, bool entering) {
                                             // For a card 60 high, a presence of 0.25 gives an
                                             // offset of 45. On the way in it is opaque there; on
                                             // the way out its opacity is 0.25.
                                             slideFade->set((1 - presence) * height(), entering ? 1 : presence);
                                         });

    // An explicit hide keeps the toast from appearing along with its parent. It has to precede
    // follow(false), which may show it.
    setVisible(false);
    // Only changes of the flag are animated: a toast made shown is there at once.
    connect(&isPresented_, &BindingNotifier::changed, this, [this] { follow(true); });
    follow(false);
}

void QuarnToast::follow(bool animated)
{
    const bool presented = isPresented_.value();
    // A repeated notification with the same value neither replays the slide nor restarts the
    // timer. As presented_ starts out false, a toast created with a false flag simply stays
    // hidden.
    if (presented == presented_)
        return;
    presented_ = presented;
    transition_->setPresent(presented, animated);
    // The delay starts with the slide, so the 350 ms of the way in count towards it. Writing the
    // flag, rather than hiding the widget, keeps the caller's state in agreement with the screen.
    if (presented)
        dismissal_->start(delayFromSeconds(duration_), [this] { isPresented_.set(false); });
    else
        dismissal_->stop(); // a leftover deadline would hide the next presentation early
}

void QuarnToast::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    const QRectF card = rect();
    // A radius of half the height makes the ends half circles: 31 for a card 62 high.
    capsule.addRoundedRect(card, card.height() / 2, card.height() / 2);
    painter.fillPath(capsule, Color::appPrimary().resolved());
}

QuarnToast* quarnToast(QWidget* host, QString message, Binding<bool>& isPresented, double duration,
                       std::optional<ToastAction> action, ViewTimerFactory timers)
{
    auto* toast = new QuarnToast(std::move(message), isPresented, duration, std::move(action), std::move(timers), host);
    // The placement needs no owner here, since it attaches itself to the toast.
    new ToastPlacement(host, toast);
    return toast;
}

ToastPreview::ToastPreview(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Metrics::defaultPadding, Metrics::defaultPadding, Metrics::defaultPadding,
                               Metrics::defaultPadding);
    const QString message = QStringLiteral("This is a message");
    // These toasts sit in the column's layout, so they are created directly and get no placement
    // helper. The action has an empty callback.
    column->addWidget(new QuarnToast(message, alwaysShownWithAction_, 3, ToastAction{QStringLiteral("do something"), {}}),
                      0, Qt::AlignHCenter);
    column->addWidget(new QuarnToast(message, alwaysShown_, 10, std::nullopt), 0, Qt::AlignHCenter);
    // When a timer writes false, this puts true back. Each toast connected to its flag earlier, in
    // its constructor, so its own handler runs before this one.
    for (Binding<bool>* binding : {&alwaysShownWithAction_, &alwaysShown_})
        connect(binding, &BindingNotifier::changed, this, [binding] { binding->set(true); });
}

} // namespace quarn::kit
