/*
 * Loads two-scheme colours from JSON assets and measures how well two colours contrast.
 * Color::named finds the asset file, parses it and hands its "light" and "dark" strings to
 * parseHexColor; a failure on the way ends in an empty optional or a default Color, not an
 * exception. The palette accessors are generated from one macro list, and readPalette walks the
 * same list, so a colour added there gets both its accessor and its early load.
 */
#include "designkit/Theme/Colors.h"

#include "designkit/Theme/KitBundle.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

namespace quarn::kit {

namespace {

// "#RRGGBB" or "#RRGGBBAA".
std::optional<QColor> parseHexColor(const std::string& text)
{
    if (text.size() != 7 && text.size() != 9)
        return std::nullopt;
    if (text.front() != '#')
        return std::nullopt;
    bool ok = false;
    const uint value = QString::fromStdString(text.substr(1)).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // QRgb is laid out as 0xAARRGGBB, so six digits need an opaque alpha put on top: "#336699"
    // becomes 0xff336699.
    if (text.size() == 7)
        return QColor::fromRgb(QRgb(0xff000000u | value));
    // Eight digits carry alpha last, unlike QRgb, so the channels are taken out by hand:
    // "#FF800080" gives red 255, green 128, blue 0, alpha 128.
    return QColor((value >> 24) & 0xff, (value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

std::optional<QColor> colorAt(const nlohmann::json& asset, const char* key)
{
    auto found = asset.find(key);
    if (found == asset.end() || !found->is_string())
        return std::nullopt;
    return parseHexColor(found->get<std::string>());
}

} // namespace

Color::Color(QColor light, QColor dark)
    : light_(std::move(light))
    , dark_(std::move(dark))
{
}

Color Color::named(const QString& name, const Bundle& bundle)
{
    const std::optional<std::filesystem::path> url = assetURL(bundle, QStringLiteral("Colors"), name, {QStringLiteral("json")});
    if (!url)
        return {};
    std::ifstream file(*url);
    // With exceptions off, malformed text yields a discarded value, which the is_object test below
    // turns away.
    const nlohmann::json asset = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
    if (!asset.is_object())
        return {};
    const std::optional<QColor> light = colorAt(asset, "light");
    if (!light)
        return {};
    // A missing or malformed "dark" falls back to the light value, while a missing "light" above
    // makes the whole colour clear.
    return Color(*light, colorAt(asset, "dark").value_or(*light));
}

// Each colour of the palette, as X(member, assetName).
#define QUARN_KIT_PALETTE(X) \
    X(appPrimary, "AppPrimary") \
    X(appSecondary, "AppSecondary") \
    X(appBackground, "AppBackground") \
    X(appWhite, "AppWhite") \
    X(appRed, "AppRed") \
    X(appGray, "AppGray") \
    X(appPlaceholder, "AppPlaceholder") \
    X(textPrimary, "TextPrimary") \
    X(textSecondary, "TextSecondary") \
    X(textTertiary, "TextTertiary") \
    X(primaryButtonText, "PrimaryButtonText") \
    X(secondaryButtonText, "SecondaryButtonText") \
    X(divider, "Divider") \
    X(onSurface, "OnSurface") \
    X(shadowColor, "Shadow") \
    X(strokeColor, "StrokeColor") \
    X(warningColor, "Warning") \
    X(bookmarkedBackground, "BookmarkedBG")

// The static keeps whatever the first call got, so an asset that failed to load stays clear until
// the process ends.
#define QUARN_KIT_PALETTE_COLOR(member, assetName)                                      \
    const Color& Color::member()                                                        \
    {                                                                                   \
        static const Color color = Color::named(QStringLiteral(assetName), kitBundle()); \
        return color;                                                                   \
    }
QUARN_KIT_PALETTE(QUARN_KIT_PALETTE_COLOR)
#undef QUARN_KIT_PALETTE_COLOR

void Color::readPalette()
{
// The returned reference is dropped; the call is made to fill the accessor's static.
#define QUARN_KIT_READ_COLOR(member, assetName) member();
    QUARN_KIT_PALETTE(QUARN_KIT_READ_COLOR)
#undef QUARN_KIT_READ_COLOR
}

#undef QUARN_KIT_PALETTE

double relativeLuminance(const QColor& color)
{
    // Undoes the sRGB curve so that channels can be summed as light: 0.5 becomes about 0.214.
    // Alpha plays no part.
    auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double contrastRatio(const QColor& first, const QColor& second)
{
    const double one = relativeLuminance(first);
    const double other = relativeLuminance(second);
    // Putting the lighter colour on top makes the order of arguments irrelevant. White on black
    // gives 1.05 / 0.05 = 21, and equal colours give 1.
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

} // namespace quarn::kit
