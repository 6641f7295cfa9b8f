#pragma once

#include "designkit/Theme/KitBundle.h"
#include "designkit/Theme/Colors.h"
#include "designkit/Theme/ImageResource.h"

#include <QFont>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <variant>

namespace quarn::kit {

enum class ImageScale { small, medium, large };
enum class ContentMode { fit, fill };

// What a QuarnAsset draws.
class QuarnAssetType {
public:
    struct Resource {
        ImageResource resource;
    };
    // An asset looked up by name in the asset view's bundle.
    struct Custom {
        QString name;
    };
    // A system symbol, drawn in the foreground colour at a scale of the font.
    struct SystemName {
        QString name;
        ImageScale scale;
        QFont font;
    };
    // A picture file; the kit's placeholder when there is none or it is no picture.
    struct ImageURL {
        std::optional<std::filesystem::path> url;
    };
    using Value = std::variant<Resource, Custom, SystemName, ImageURL>;

    static QuarnAssetType resource(ImageResource resource) { return {Resource{std::move(resource)}}; }
    static QuarnAssetType custom(QString name) { return {Custom{std::move(name)}}; }
    static QuarnAssetType systemName(QString name, ImageScale scale, QFont font)
    {
        return {SystemName{std::move(name), scale, std::move(font)}};
    }
    static QuarnAssetType imageURL(std::optional<std::filesystem::path> url) { return {ImageURL{std::move(url)}}; }

    const Value& value() const { return value_; }

private:
    QuarnAssetType(Value value) : value_(std::move(value)) {}
    Value value_;
};

// The kit's one way of drawing an icon or picture in a fixed frame.
class QuarnAsset : public QWidget {
    Q_OBJECT
public:
    // A square asset `size` points wide and high.
    QuarnAsset(QuarnAssetType type, bool isTemplate, std::optional<Bundle> bundle, double size,
               std::optional<Color> tint = std::nullopt, ContentMode contentMode = ContentMode::fit,
               QWidget* parent = nullptr);
    QuarnAsset(QuarnAssetType type, bool isTemplate, std::optional<Bundle> bundle, double width, double height,
               ContentMode contentMode = ContentMode::fit, std::optional<Color> tint = std::nullopt,
               QWidget* parent = nullptr);

    const QuarnAssetType& imageType() const { return imageType_; }
    bool isTemplate() const { return isTemplate_; }
    const std::optional<Bundle>& bundle() const { return bundle_; }
    double width() const { return width_; }
    double height() const { return height_; }
    ContentMode contentMode() const { return contentMode_; }
    const std::optional<Color>& tint() const { return tint_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor foregroundColor() const;

    QuarnAssetType imageType_;
    bool isTemplate_;
    std::optional<Bundle> bundle_;
    double width_;
    double height_;
    ContentMode contentMode_;
    std::optional<Color> tint_;
};

} // namespace quarn::kit
