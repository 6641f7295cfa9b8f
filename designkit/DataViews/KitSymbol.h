#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace quarn::kit {

// The kit's drawing of the system symbol `name` filled with `color`, `side`
// points square at `ratio` device pixels per point. Drawings are kept once
// made, so painting many rows decodes nothing; an unknown name gives a null image.
QImage kitSymbol(const QString& name, const QColor& color, int side, qreal ratio);

} // namespace quarn::kit
