/*
 * Shows the logo either as a picture from the bundle or as two drawn words, and sizes itself to
 * match. sizeHint() and paintEvent() each call loadImage() and branch on its result, so layout and
 * painting agree as long as the file stays as it is. Neither the picture nor the scheme is kept
 * between calls: after a palette change a new layout and a repaint are enough to bring in the
 * other picture.
 */
#include "updater/app/Views/BrandLogo.h"

#include "designkit/Theme/ColorScheme.h"
#include "updater/app/Views/ViewStyle.h"

#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <cmath>

namespace quarn::updater::views {

namespace {
// The picture's pixels count as half as many points.
constexpr double pictureScale = 2.0;
} // namespace

BrandLogo::BrandLogo(double height, QWidget* parent)
    : BrandLogo(height, Bundle::main(), parent)
{
}

BrandLogo::BrandLogo(double height, Bundle bundle, QWidget* parent)
    : QWidget(parent)
    , height_(height)
    , bundle_(std::move(bundle))
{
    setObjectName(QStringLiteral("brandLogo"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Palette changes reach the application, not every widget.
    connect(&kit::ColorSchemeWatcher::shared(), &kit::ColorSchemeWatcher::paletteChanged, this, [this] {
        // The dark and light pictures may differ in proportions, so the layout has to ask
        // sizeHint() again as well as repaint.
        updateGeometry();
        update();
    });
}

QString BrandLogo::resourceName()
{
    return kit::currentColorScheme() == kit::ColorScheme::dark ? QStringLiteral("quarn_logo_dark")
                                                               : QStringLiteral("quarn_logo_light");
}

std::optional<QImage> BrandLogo::loadImage() const
{
    // A missing file and one that fails to decode both end in nullopt, which gives the callers a
    // single test for falling back to the words.
    const auto file = bundle_.pathForResource((resourceName() + QStringLiteral(".png")).toStdString());
    if (!file)
        return std::nullopt;
    QImageReader reader(QString::fromStdString(file->string()), "png");
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

// Both font sizes follow the logo height: at 40, QUARN is set at 22 and VESK at 18.
QFont BrandLogo::quarnFont() const { return systemFont(0.55 * height_, Weight::black); }
QFont BrandLogo::veskFont() const { return systemFont(0.45 * height_, Weight::bold); }

QSize BrandLogo::sizeHint() const
{
    if (const auto image = loadImage()) {
        // The scale cancels out of the width: 400 by 100 pixels are 200 by 50 points, and at a
        // height of 30 the width is 200 * 30 / 50 = 120.
        const double pointWidth = image->width() / pictureScale;
        const double pointHeight = image->height() / pictureScale;
        const double width = pointHeight > 0 ? pointWidth * height_ / pointHeight : 0;
        return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height_))};
    }
    const QFontMetrics quarn(quarnFont());
    const QFontMetrics vesk(veskFont());
    // Here the height comes from the taller font's metrics, not from height_.
    return {quarn.horizontalAdvance(QStringLiteral("QUARN")) + fallbackSpacing + vesk.horizontalAdvance(QStringLiteral("VESK")),
            std::max(quarn.height(), vesk.height())};
}

void BrandLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (const auto image = loadImage()) {
        // Fits the picture into whatever size the layout gave, at the left edge and centred
        // vertically.
        const QSizeF fitted = QSizeF(image->size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(QPointF(0, (height() - fitted.height()) / 2), fitted), *image);
        return;
    }
    // The two words, each centred vertically in the row.
    const QFontMetrics quarn(quarnFont());
    const QFontMetrics vesk(veskFont());
    const int quarnWidth = quarn.horizontalAdvance(QStringLiteral("QUARN"));
    painter.setFont(quarnFont());
    painter.setPen(foreground(TextStyle::primary).resolved());
    painter.drawText(QRect(0, (height() - quarn.height()) / 2, quarnWidth, quarn.height()), Qt::AlignCenter,
                     QStringLiteral("QUARN"));
    painter.setFont(veskFont());
    painter.setPen(brandGold());
    painter.drawText(QRect(quarnWidth + fallbackSpacing, (height() - vesk.height()) / 2,
                           vesk.horizontalAdvance(QStringLiteral("VESK")), vesk.height()),
                     Qt::AlignCenter, QStringLiteral("VESK"));
}

void BrandLogo::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace quarn::updater::views
