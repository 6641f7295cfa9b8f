#pragma once

#include "designkit/Theme/ColorScheme.h"

#include <QColor>
#include <QString>

namespace quarn {
class Bundle;
}

namespace quarn::kit {

// A colour with one value for the light and one for the dark scheme.
class Color {
public:
    Color() = default; // clear in both schemes
    Color(QColor light, QColor dark);
    explicit Color(const QColor& both) : Color(both, both) {}

    // The named colour asset "Colors/<name>.json" of `bundle`:
    //   {"light": "#RRGGBB[AA]", "dark": "#RRGGBB[AA]"}
    // An asset that is missing or unreadable gives a clear colour; as on the
    // Mac the kit does not check its own assets.
    static Color named(const QString& name, const Bundle& bundle);

    QColor light() const { return light_; }
    QColor dark() const { return dark_; }
    QColor resolved(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark_ : light_; }
    QColor resolved() const { return resolved(currentColorScheme()); }

    friend bool operator==(const Color&, const Color&) = default;

    // The kit's palette, each made once from the kit bundle on first use.
    static const Color& appPrimary();
    static const Color& appSecondary();
    static const Color& appBackground();
    static const Color& appWhite();
    static const Color& appRed();
    static const Color& appGray();
    static const Color& appPlaceholder();
    static const Color& textPrimary();
    static const Color& textSecondary();
    static const Color& textTertiary();
    static const Color& primaryButtonText();
    static const Color& secondaryButtonText();
    static const Color& divider();
    static const Color& onSurface();
    static const Color& shadowColor();
    static const Color& strokeColor();
    static const Color& warningColor();
    static const Color& bookmarkedBackground();
    // Makes every colour of the palette now.
    static void readPalette();

private:
    QColor light_{Qt::transparent};
    QColor dark_{Qt::transparent};
};

// The WCAG 2 relative luminance of an opaque colour, 0 (black) to 1 (white).
double relativeLuminance(const QColor& color);

// The WCAG 2 contrast ratio of two opaque colours, 1 to 21.
double contrastRatio(const QColor& first, const QColor& second);

} // namespace quarn::kit
