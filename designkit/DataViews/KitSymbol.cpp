/*
 * Draws an SVG resource as a square image in one colour and keeps each result in a table that
 * lasts as long as the process, so a repeated request costs only a lookup.
 */
#include "designkit/DataViews/KitSymbol.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace quarn::kit {

QImage kitSymbol(const QString& name, const QColor& color, int side, qreal ratio)
{
    static QHash<QString, QImage> drawn;
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name, color.name(QColor::HexArgb)).arg(side).arg(ratio);
    if (const auto found = drawn.constFind(key); found != drawn.constEnd())
        return *found;

    QSvgRenderer renderer(QStringLiteral(":/quarn/symbols/%1.svg").arg(name));
    QImage image;
    if (renderer.isValid()) {
        // Side 40 at ratio 2 gives 80 pixels; the device pixel ratio set below makes them count as
        // 40 points again.
        const int pixels = qRound(side * ratio);
        image = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // A template drawing: its shape in the caller's colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
        painter.end();
        image.setDevicePixelRatio(ratio);
    }
    // A null image is stored too, so an unknown name is not loaded again.
    drawn.insert(key, image);
    return image;
}

} // namespace quarn::kit
