#pragma once

#include "designkit/Theme/KitBundle.h"

#include <QString>
#include <filesystem>
#include <optional>

namespace quarn::kit {

// A named picture of a bundle's image assets ("Images/<name>.svg" or ".png").
class ImageResource {
public:
    ImageResource(QString name, Bundle bundle);

    const QString& name() const { return name_; }
    const Bundle& bundle() const { return bundle_; }
    // The picture's file, or none when the bundle lacks it.
    std::optional<std::filesystem::path> url() const;

    // The kit's own pictures, each made once on first use.
    static const ImageResource& infoCircleFill();
    static const ImageResource& magnifyingGlass();
    static const ImageResource& placeholder();
    static const ImageResource& radioSelected();
    static const ImageResource& radioUnSelected();
    static const ImageResource& wallpaper();

private:
    QString name_;
    Bundle bundle_;
};

// The picture file of asset `name` in `bundle`, or none.
std::optional<std::filesystem::path> imageAssetURL(const Bundle& bundle, const QString& name);

} // namespace quarn::kit
