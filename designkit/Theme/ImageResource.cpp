/*
 * Turns a bundle and an asset name into a picture file, and offers the kit's own pictures as
 * shared constants. A resource holds only the name and the bundle; each url() call searches the
 * disk again.
 */
#include "designkit/Theme/ImageResource.h"

namespace quarn::kit {

std::optional<std::filesystem::path> imageAssetURL(const Bundle& bundle, const QString& name)
{
    // The order matters: when both files exist, the SVG is chosen over the PNG.
    return assetURL(bundle, QStringLiteral("Images"), name, {QStringLiteral("svg"), QStringLiteral("png")});
}

ImageResource::ImageResource(QString name, Bundle bundle)
    : name_(std::move(name))
    , bundle_(std::move(bundle))
{
}

std::optional<std::filesystem::path> ImageResource::url() const
{
    return imageAssetURL(bundle_, name_);
}

// The function-local static is built once, even with several threads calling. Building it calls
// kitBundle(), so the first use of a picture can trigger the bundle search, which stops the
// process on failure.
#define QUARN_KIT_IMAGE_RESOURCE(member, assetName)                                              \
    const ImageResource& ImageResource::member()                                                 \
    {                                                                                            \
        static const ImageResource resource(QStringLiteral(assetName), kitBundle());         \
        return resource;                                                                         \
    }

QUARN_KIT_IMAGE_RESOURCE(infoCircleFill, "info_circle_fill")
QUARN_KIT_IMAGE_RESOURCE(magnifyingGlass, "magnifyingGlass")
QUARN_KIT_IMAGE_RESOURCE(placeholder, "placeholder")
QUARN_KIT_IMAGE_RESOURCE(radioSelected, "radio_selected")
QUARN_KIT_IMAGE_RESOURCE(radioUnSelected, "radio_unSelected")
QUARN_KIT_IMAGE_RESOURCE(wallpaper, "wallpaper")

#undef QUARN_KIT_IMAGE_RESOURCE

} // namespace quarn::kit
