#pragma once

#include "designkit/Theme/Colors.h"

#include <QScrollArea>
#include <utility>
#include <vector>

namespace quarn::kit {

// Gallery of the kit's palette, section by section.
class ColorsPreview : public QScrollArea {
    Q_OBJECT
public:
    using NamedColors = std::vector<std::pair<QString, Color>>;

    struct GridColumns {
        int count = 4;
        int minimumWidth = 10;
        int spacing = 16;
    };

    explicit ColorsPreview(QWidget* parent = nullptr);

    const GridColumns columns;
    const NamedColors appColors;
    const NamedColors textColors;
    const NamedColors buttonTextColors;
    const NamedColors dividerColors;
    const NamedColors effectColors;
};

// One swatch of the gallery: a rounded square of the colour.
class ColorSwatch : public QWidget {
    Q_OBJECT
public:
    ColorSwatch(Color color, QWidget* parent = nullptr);
    const Color& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Color color_;
};

} // namespace quarn::kit
