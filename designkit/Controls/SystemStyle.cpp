/*
 * Supplies the colours, fonts, divider and symbols that controls share. Each named colour is a
 * pair of light and dark values, built on the first call and then handed out by reference to the
 * same object. Fonts are made anew on each call, and systemSymbol() builds on the headline one, so
 * a change to that font also reaches the symbols.
 */
#include "designkit/Controls/SystemStyle.h"

#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/ViewHelpers.h"

#include <QFrame>

namespace quarn::kit {

namespace SystemColor {

const Color& red()
{
    static const Color color(QColor(0xff, 0x3b, 0x30), QColor(0xff, 0x45, 0x3a));
    return color;
}

const Color& blue()
{
    static const Color color(QColor(0x00, 0x7a, 0xff), QColor(0x0a, 0x84, 0xff));
    return color;
}

const Color& orange()
{
    static const Color color(QColor(0xff, 0x95, 0x00), QColor(0xff, 0x9f, 0x0a));
    return color;
}

const Color& gray()
{
    static const Color color(QColor(0x8e, 0x8e, 0x93), QColor(0x8e, 0x8e, 0x93));
    return color;
}

const Color& yellow()
{
    static const Color color(QColor(0xff, 0xcc, 0x00), QColor(0xff, 0xd6, 0x0a));
    return color;
}

const Color& separator()
{
    // Alpha 0x1a is 26 of 255, about a tenth: black over light backgrounds, white over dark ones.
    static const Color color(QColor(0, 0, 0, 0x1a), QColor(0xff, 0xff, 0xff, 0x1a));
    return color;
}

} // namespace SystemColor

QFrame* systemDivider(QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    applyTint(divider, SystemColor::separator());
    return divider;
}

namespace SystemFont {

QFont headline() { return Font::custom(rawValue(QuarnFontType::semiBold), 13); }
QFont body() { return Font::custom(rawValue(QuarnFontType::regular), 13); }
QFont caption() { return Font::custom(rawValue(QuarnFontType::regular), 10); }

} // namespace SystemFont

QuarnAssetType systemSymbol(const QString& name)
{
    return QuarnAssetType::systemName(name, ImageScale::large, SystemFont::headline());
}

QString symbolName(const QuarnAsset& asset)
{
    // std::get_if answers null when the asset holds another kind, where std::get would throw.
    const auto* symbol = std::get_if<QuarnAssetType::SystemName>(&asset.imageType().value());
    return symbol ? symbol->name : QString();
}

Color withOpacity(const Color& color, double opacity)
{
    auto faded = [opacity](QColor value) {
        // Multiplies the alpha instead of replacing it, so a translucent colour grows fainter
        // still: the separator's 0.1 at an opacity of 0.5 becomes about 0.05.
        value.setAlphaF(static_cast<float>(value.alphaF() * opacity));
        return value;
    };
    // Fading both values keeps the result a pair; fading a resolved colour would tie it to one
    // scheme.
    return Color(faded(color.light()), faded(color.dark()));
}

} // namespace quarn::kit
