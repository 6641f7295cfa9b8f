#pragma once

#include "core/Utils/Bundle.h"

#include <QImage>
#include <QWidget>
#include <optional>

namespace quarn::updater::views {

// The product logo at a height the caller chooses: the bundle's
// "quarn_logo_dark.png" or "quarn_logo_light.png" by colour scheme, drawn at
// half its pixel size; the words "QUARN" and "VESK" when the picture cannot
// be loaded.
class BrandLogo : public QWidget {
    Q_OBJECT
public:
    explicit BrandLogo(double height, QWidget* parent = nullptr);
    // Looks the pictures up in `bundle` instead of the application's bundle.
    BrandLogo(double height, Bundle bundle, QWidget* parent = nullptr);

    double logoHeight() const { return height_; }
    // The resource the current colour scheme calls for.
    static QString resourceName();
    // The decoded picture, read anew on every call; none when it is missing or no PNG.
    std::optional<QImage> loadImage() const;

    // The fallback's two words and their fonts.
    QFont quarnFont() const;
    QFont veskFont() const;
    static constexpr int fallbackSpacing = 4;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double height_;
    Bundle bundle_;
};

} // namespace quarn::updater::views
