#pragma once

#include "designkit/Theme/Colors.h"

#include <QPainterPath>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace quarn::kit {

// A rounded rectangle whose ends are half circles.
inline QPainterPath capsulePath(const QRectF& frame)
{
    QPainterPath path;
    const double radius = std::min(frame.width(), frame.height()) / 2;
    path.addRoundedRect(frame, radius, radius);
    return path;
}

// A plain backdrop: the widget's rectangle with rounded corners of
// `cornerRadius` (a capsule when absent), filled with `fill`.
class RoundedFill : public QWidget {
    Q_OBJECT
public:
    RoundedFill(Color fill, std::optional<double> cornerRadius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Color fill_;
    std::optional<double> cornerRadius_;
};

} // namespace quarn::kit
