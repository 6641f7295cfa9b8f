#include "designkit/Controls/QuarnButton.h"

#include "designkit/Controls/FormField.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/Gradients.h"
#include "designkit/Theme/Metrics.h"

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
        return {Color(withOpacity(Color::appPrimary(), 0.10).light(), withOpacity(Color::appPrimary(), 0.20).dark()),
                LinearGradient::clear(), Color::appRed(), Color()};
    case QuarnButtonStyle::plain:
        return {Color(), LinearGradient::clear(), Color::secondaryButtonText(), Color()};
    }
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
    row->addStretch();
    auto icon = [&](std::optional<QuarnAssetType>& type) -> QuarnAsset* {
        if (!type)
            return nullptr;
        auto* asset = new QuarnAsset(std::move(*type), true, bundle, buttonIconSize, foreground, ContentMode::fit, this);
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
    if (title)
        setText(*title);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_)
            action_();
    });
    applyShadow();
    connect(&ColorSchemeWatcher::shared(), &ColorSchemeWatcher::paletteChanged, this, &QuarnButton::applyShadow);
}

void QuarnButton::applyShadow()
{
    const QColor shadow = colors(style_).shadow.resolved();
    if (shadow.alpha() == 0) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsDropShadowEffect;
        effect->setBlurRadius(2);
        effect->setOffset(0, 2);
        setGraphicsEffect(effect);
    }
    effect->setColor(shadow);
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
    painter.fillPath(pill, style.gloss);
}

} // namespace quarn::kit
