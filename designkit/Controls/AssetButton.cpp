/*
 * Builds a fixed-size button whose whole appearance is a child QuarnAsset centred in a layout, so
 * the size hint comes from that layout and the paint handler draws nothing. The size and tint are
 * kept as members so that setAsset can build a replacement drawing that matches the first.
 */
#include "designkit/Controls/AssetButton.h"

#include "designkit/Controls/FocusRing.h"

#include <QHBoxLayout>

namespace quarn::kit {

AssetButton::AssetButton(QuarnAssetType type, double width, double height, std::optional<Color> tint, int padding,
                         QWidget* parent)
    : QAbstractButton(parent)
    , width_(width)
    , height_(height)
    , tint_(std::move(tint))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
    asset_ = makeAsset(std::move(type));
    layout->addWidget(asset_, 0, Qt::AlignCenter);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    FocusRing::attach(this, FocusRing::capsule);
}

QuarnAsset* AssetButton::makeAsset(QuarnAssetType type)
{
    auto* asset = new QuarnAsset(std::move(type), true, std::nullopt, width_, height_, ContentMode::fit, tint_, this);
    // The button, not its drawing, takes the clicks.
    asset->setAttribute(Qt::WA_TransparentForMouseEvents);
    return asset;
}

void AssetButton::setAsset(QuarnAssetType type)
{
    QuarnAsset* replacement = makeAsset(std::move(type));
    // replaceWidget hands back the old layout item, which the caller must delete. That does not
    // delete the widget it held, so the old drawing is deleted separately.
    delete layout()->replaceWidget(asset_, replacement);
    delete asset_;
    asset_ = replacement;
    // A child added to a parent that is already visible stays hidden until it is shown.
    asset_->show();
}

QSize AssetButton::sizeHint() const
{
    return layout()->sizeHint();
}

void AssetButton::paintEvent(QPaintEvent*)
{
    // The drawing is the button's only look.
}

} // namespace quarn::kit
