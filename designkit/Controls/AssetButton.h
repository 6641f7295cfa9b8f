#pragma once

#include "designkit/Theme/QuarnAsset.h"

#include <QAbstractButton>

namespace quarn::kit {

// A plain button whose label is one QuarnAsset: no bezel, and its whole
// frame, padding included, takes the click. The clear buttons, the eye
// toggle and the header's symbol buttons are made of it.
class AssetButton : public QAbstractButton {
    Q_OBJECT
public:
    // A template drawing `width` × `height` points, tinted `tint`, with
    // `padding` points around it.
    AssetButton(QuarnAssetType type, double width, double height, std::optional<Color> tint, int padding = 0,
                QWidget* parent = nullptr);

    QuarnAsset* asset() const { return asset_; }
    // Draws `type` from now on, at the same size and tint.
    void setAsset(QuarnAssetType type);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QuarnAsset* makeAsset(QuarnAssetType type);

    double width_;
    double height_;
    std::optional<Color> tint_;
    QuarnAsset* asset_ = nullptr;
};

} // namespace quarn::kit
