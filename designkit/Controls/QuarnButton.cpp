/*
 * Paints a rounded push button and lays its optional title and icons over it as child widgets.
 * colors() turns the style into fill, gloss, text and shadow colours, which the constructor, the
 * painting and the shadow all draw on. Clicks come from QAbstractButton and end in the action.
 * Shadow and dimming share one graphics effect, which is updated when the enabled state or the
 * palette changes.
 */
#include "designkit/Controls/QuarnButton.h"

#include "designkit/Controls/FocusRing.h"
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/Gradients.h"
#include "designkit/Theme/Metrics.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace quarn::kit {

namespace {

constexpr double buttonIconSize = 22;
constexpr int contentSpacing = 5;
constexpr int sidePadding = 5;

// The button's drop shadow, and the platform's look of a disabled plain
// button: all of it, shadow included, drawn at reduced opacity.
class ButtonEffect : public QGraphicsDropShadowEffect {
public:
    ButtonEffect()
    {
        setBlurRadius(2);
        setOffset(0, 2);
    }

    void setDimmed(bool dimmed)
    {
        if (dimmed_ == dimmed)
            return;
        dimmed_ = dimmed;
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        // Dimming multiplies the opacity the painter came with, which is put back at the end so
        // that later drawing is not dimmed too.
        const qreal opacity = painter->opacity();
        if (dimmed_)
            painter->setOpacity(opacity * disabledButtonOpacity);
        // A shadow colour with no alpha means that the style has no shadow, so the button's
        // picture is drawn alone.
        if (color().alpha() > 0) {
            QGraphicsDropShadowEffect::draw(painter);
        } else {
            // Through a picture, so that the opacity reaches the title and icons too.
            QPoint offset;
            const QPixmap button = sourcePixmap(Qt::LogicalCoordinates, &offset);
            painter->drawPixmap(offset, button);
        }
        painter->setOpacity(opacity);
    }

private:
    bool dimmed_ = false;
};

} // namespace

QuarnButtonColors colors(QuarnButtonStyle style)
{
    switch (style) {
    case QuarnButtonStyle::primary:
        return {Color::appPrimary(), LinearGradient::primaryBackground(), Color::primaryButtonText(),
                Color::shadowColor()};
    case QuarnButtonStyle::secondary:
        return {Color::appSecondary(), LinearGradient::secondaryBackground(), Color::secondaryButtonText(),
                Color::shadowColor()};
    case QuarnButtonStyle::destructive:
        // The fill differs in strength between the schemes, 10% in light and 20% in dark, so one
        // Color is put together from the matching halves of two.
        return {Color(withOpacity(Color::appPrimary(), 0.10).light(), withOpacity(Color::appPrimary(), 0.20).dark()),
                LinearGradient::clear(), Color::appRed(), Color()};
    case QuarnButtonStyle::plain:
        return {Color(), LinearGradient::clear(), Color::secondaryButtonText(), Color()};
    }
    // Reached only by a value that none of the cases names.
    return {};
}

QuarnButton::QuarnButton(std::optional<QString> title, std::optional<QuarnAssetType> iconLeft,
                         std::optional<QuarnAssetType> iconRight, std::optional<Bundle> bundle,
                         QuarnButtonStyle style, std::optional<double> height, std::function<void()> action,
                         QWidget* parent)
    : QAbstractButton(parent)
    , style_(style)
    , height_(height.value_or(Metrics::Height::button))
    , action_(std::move(action))
{
    const Color foreground = colors(style_).foreground;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(sidePadding, 0, sidePadding, 0);
    row->setSpacing(contentSpacing);
    // This stretch and the one after the right icon share the spare width, which centres the
    // content.
    row->addStretch();
    // Adds the icon to the row as it makes it, so the order of the calls is the order on screen.
    // An absent icon gives null and takes no room.
    auto icon = [&](std::optional<QuarnAssetType>& type) -> QuarnAsset* {
        if (!type)
            return nullptr;
        auto* asset = new QuarnAsset(std::move(*type), true, bundle, buttonIconSize, foreground, ContentMode::fit, this);
        // Without this a press on the icon would go to the icon's widget first; the title needs
        // the same.
        asset->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(asset);
        return asset;
    };
    iconLeft_ = icon(iconLeft);
    if (title) {
        title_ = new QLabel(this);
        title_->setAttribute(Qt::WA_TransparentForMouseEvents);
        setLabelText(title_, *title, Font::medium(QuarnFontSize::b2), foreground);
        row->addWidget(title_);
    }
    iconRight_ = icon(iconRight);
    row->addStretch();

    setFixedHeight(static_cast<int>(height_));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    // The label draws the title; the base class's text is not painted here, but gives the button
    // its accessible name.
    if (title)
        setText(*title);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function would throw, and a button may be made without an action.
        if (action_)
            action_();
    });
    auto* effect = new ButtonEffect;
    effect->setDimmed(!isEnabled());
    effect_ = effect;
    // The button takes ownership of the effect here, so nothing else may delete it.
    setGraphicsEffect(effect_);
    applyShadow();
    connect(&ColorSchemeWatcher::shared(), &ColorSchemeWatcher::paletteChanged, this, &QuarnButton::applyShadow);
    FocusRing::attach(this, Metrics::CornerRadius::button);
}

void QuarnButton::applyShadow()
{
    // The effect keeps a resolved colour, so it must be set again when the palette changes;
    // paintEvent() resolves its colours each time.
    effect_->setColor(colors(style_).shadow.resolved());
}

void QuarnButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // This event also comes when a parent is enabled or disabled, so the button dims along with
    // its form. The cast holds because the constructor installs a ButtonEffect.
    if (event->type() == QEvent::EnabledChange)
        static_cast<ButtonEffect*>(effect_)->setDimmed(!isEnabled());
}

QSize QuarnButton::sizeHint() const
{
    return QSize(layout()->sizeHint().width(), static_cast<int>(height_));
}

void QuarnButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    const double radius = std::min(Metrics::CornerRadius::button, frame.height() / 2);
    QPainterPath pill;
    pill.addRoundedRect(frame, radius, radius);
    const QuarnButtonColors style = colors(style_);
    painter.fillPath(pill, style.background.resolved());
    // The gloss goes on last, as the fill would otherwise cover it.
    painter.fillPath(pill, style.gloss);
}

} // namespace quarn::kit
