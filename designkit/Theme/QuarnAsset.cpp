/*
 * Draws an icon or picture, from an SVG or raster file, centred in a widget of fixed size. At each
 * paint the asset's kind decides which file is loaded; the picture is then scaled into the frame
 * and drawn either in its own colours or as a one-colour shape. Nothing is cached between paints,
 * so a changed file, tint or palette is picked up at the next one. Symbols take their own path,
 * sized by their font instead of the frame.
 */
#include "designkit/Theme/QuarnAsset.h"

#include "designkit/Theme/Fonts.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace quarn::kit {

namespace {

// A picture from an SVG or a raster file, drawn into a rectangle.
class Picture {
public:
    static std::optional<Picture> load(const QString& file)
    {
        // Turns away missing files and folders; the check also works for ":/" resource paths.
        if (!QFileInfo(file).isFile())
            return std::nullopt;
        // The file name alone decides the loader: any name without the ".svg" ending goes to
        // QImageReader.
        if (file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
            auto renderer = std::make_shared<QSvgRenderer>(file);
            if (!renderer->isValid())
                return std::nullopt;
            return Picture(std::move(renderer));
        }
        QImageReader reader(file);
        QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        return Picture(std::move(image));
    }

    static std::optional<Picture> load(const std::optional<std::filesystem::path>& url)
    {
        return url ? load(QString::fromStdString(url->string())) : std::nullopt;
    }

    QSizeF naturalSize() const
    {
        return svg_ ? QSizeF(svg_->defaultSize()) : QSizeF(image_.size());
    }

    void draw(QPainter& painter, const QRectF& target) const
    {
        if (svg_)
            svg_->render(&painter, target);
        else
            painter.drawImage(target, image_);
    }

private:
    explicit Picture(std::shared_ptr<QSvgRenderer> svg) : svg_(std::move(svg)) {}
    explicit Picture(QImage image) : image_(std::move(image)) {}

    // Exactly one of the two members holds the picture; a null svg_ means that image_ does. The
    // renderer is shared because a QSvgRenderer cannot be copied, while a Picture can.
    std::shared_ptr<QSvgRenderer> svg_;
    QImage image_;
};

// Scales a size to the frame, keeping its proportions, and centres it. A 100 x 50 picture in a 40
// x 40 frame becomes 40 x 20 at (0, 10) with KeepAspectRatio, and 80 x 40 at (-20, 0) with
// KeepAspectRatioByExpanding.
QRectF placed(QSizeF natural, const QRectF& frame, Qt::AspectRatioMode mode)
{
    // An empty size has no proportions to keep, so the whole frame is used.
    if (natural.isEmpty())
        return frame;
    const QSizeF size = natural.scaled(frame.size(), mode);
    return QRectF(frame.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

double symbolScaleFactor(ImageScale scale)
{
    switch (scale) {
    case ImageScale::small: return 0.8;
    case ImageScale::medium: return 1.0;
    case ImageScale::large: return 1.3;
    }
    return 1.0;
}

// Draws a picture as a shape in one colour, keeping its alpha.
QImage asTemplate(const Picture& picture, const QRectF& target, QSize canvas, qreal ratio, const QColor& color)
{
    // The image is sized in device pixels, while the ratio set on it lets the painter work in
    // logical points: a 24 x 24 canvas at ratio 2 has 48 x 48 pixels.
    QImage image(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    picture.draw(painter, target);
    // SourceIn multiplies the colour by the alpha already in the image, so clear pixels stay clear
    // and soft edges stay soft. This needs an image of its own: on the widget's surface, whatever
    // is painted behind the picture would be coloured as well.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(canvas)), color);
    return image;
}

} // namespace

// Forwards one size as both width and height. The two constructors take tint and content mode in
// opposite order.
QuarnAsset::QuarnAsset(QuarnAssetType type, bool isTemplate, std::optional<Bundle> bundle, double size,
                       std::optional<Color> tint, ContentMode contentMode, QWidget* parent)
    : QuarnAsset(std::move(type), isTemplate, std::move(bundle), size, size, contentMode, std::move(tint), parent)
{
}

QuarnAsset::QuarnAsset(QuarnAssetType type, bool isTemplate, std::optional<Bundle> bundle, double width,
                       double height, ContentMode contentMode, std::optional<Color> tint, QWidget* parent)
    : QWidget(parent)
    , imageType_(std::move(type))
    , isTemplate_(isTemplate)
    , bundle_(std::move(bundle))
    , width_(width)
    , height_(height)
    , contentMode_(contentMode)
    , tint_(std::move(tint))
{
    // Must come after width_ and height_ are set, since sizeHint() reads them.
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize QuarnAsset::sizeHint() const
{
    return QSize(static_cast<int>(std::lround(width_)), static_cast<int>(std::lround(height_)));
}

QColor QuarnAsset::foregroundColor() const
{
    // The tint is resolved on every call, so a paint after a scheme change gets the new colour.
    return tint_ ? tint_->resolved() : palette().color(QPalette::WindowText);
}

void QuarnAsset::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = rect();
    const qreal ratio = devicePixelRatioF();

    // Symbols are coloured as templates whatever isTemplate_ says, and the content mode does not
    // apply to them.
    if (const auto* symbol = std::get_if<QuarnAssetType::SystemName>(&imageType_.value())) {
        // Our own drawings stand in for the system's symbols; an unknown name draws nothing.
        std::optional<Picture> picture = Picture::load(QStringLiteral(":/quarn/symbols/%1.svg").arg(symbol->name));
        if (!picture)
            return;
        // A point size of 20 at the large scale gives a side of 26. The square is centred in the
        // frame, not limited to it, and the widget clips what sticks out.
        const double side = pointSize(symbol->font) * symbolScaleFactor(symbol->scale);
        const QRectF glyph = placed(picture->naturalSize(), QRectF(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                                    Qt::KeepAspectRatio);
        painter.drawImage(QPointF(0, 0), asTemplate(*picture, glyph, size(), ratio, foregroundColor()));
        return;
    }

    std::optional<Picture> picture;
    // SystemName has no branch because it was dealt with above.
    std::visit(
        [&](const auto& source) {
            using Source = std::decay_t<decltype(source)>;
            if constexpr (std::is_same_v<Source, QuarnAssetType::Resource>) {
                picture = Picture::load(source.resource.url());
            } else if constexpr (std::is_same_v<Source, QuarnAssetType::Custom>) {
                // Without a bundle of its own, the asset is looked up in the program's main
                // bundle.
                picture = Picture::load(imageAssetURL(bundle_ ? *bundle_ : Bundle::main(), source.name));
            } else if constexpr (std::is_same_v<Source, QuarnAssetType::ImageURL>) {
                picture = Picture::load(source.url);
                // Only this kind falls back to the placeholder; a missing resource or custom asset
                // leaves the widget empty.
                if (!picture)
                    picture = Picture::load(ImageResource::placeholder().url());
            }
        },
        imageType_.value());
    if (!picture)
        return;

    // In fill mode the target can be larger than the frame, and the surplus is clipped.
    const QRectF target = placed(picture->naturalSize(), frame,
                                 contentMode_ == ContentMode::fit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    if (isTemplate_)
        painter.drawImage(QPointF(0, 0), asTemplate(*picture, target, size(), ratio, foregroundColor()));
    else
        picture->draw(painter, target);
}

} // namespace quarn::kit
