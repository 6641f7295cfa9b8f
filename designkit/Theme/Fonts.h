#pragma once

#include <QFont>
#include <QString>
#include <array>
#include <optional>

namespace quarn {
class Bundle;
}

namespace quarn::kit {

// The seven faces of the kit's typeface. A face's raw value is its PostScript
// name, which is also the base name of its font file in the kit bundle.
enum class QuarnFontType { heavy, bold, semiBold, medium, regular, light, ultraLight };

inline constexpr std::array<QuarnFontType, 7> allQuarnFontTypes{
    QuarnFontType::heavy, QuarnFontType::bold,  QuarnFontType::semiBold,  QuarnFontType::medium,
    QuarnFontType::regular, QuarnFontType::light, QuarnFontType::ultraLight};

QString rawValue(QuarnFontType type);
// The face whose PostScript name is exactly `rawValue` (case-sensitive).
std::optional<QuarnFontType> quarnFontType(const QString& rawValue);

// The kit's type scale.
enum class QuarnFontSize { featureHeading, t1, t2, t3, h1, h2, h3, b1, b2, b3, footnote };

inline constexpr std::array<QuarnFontSize, 11> allQuarnFontSizes{
    QuarnFontSize::featureHeading, QuarnFontSize::t1, QuarnFontSize::t2, QuarnFontSize::t3,
    QuarnFontSize::h1,  QuarnFontSize::h2, QuarnFontSize::h3, QuarnFontSize::b1,
    QuarnFontSize::b2,  QuarnFontSize::b3, QuarnFontSize::footnote};

// The size in points. A point is a device-independent pixel, as on the Mac.
double size(QuarnFontSize fontSize);

// The PostScript name of the kit's monospaced face (Roboto Mono Regular),
// shipped in the bundle beside Poppins so that monospaced text looks the same
// whatever fonts the machine has.
QString monospacedFontName();

// Registers one font file of `bundle` ("<fontName>.<fontExtension>") with the
// application's font database. A file that is missing or is not a font stops
// the process; a refused registration is ignored.
void registerFont(const Bundle& bundle, const QString& fontName, const QString& fontExtension);

// Registers every face of QuarnFontType, in order, then the monospaced face,
// from `bundle`.
void registerFonts(const Bundle& bundle);

// A font's size in kit points, fractions kept. Qt rounds pixel sizes to whole
// pixels, so the kit sets point sizes at Qt's reference resolution of 96 dots
// per inch, where a kit point is one device-independent pixel.
void setPointSize(QFont& font, double points);
double pointSize(const QFont& font);

// Font constructors every kit view draws text with.
namespace Font {

// The registered face named by its PostScript name at `pointSize`; a name
// that was never registered is handed to the font database as a family.
QFont custom(const QString& postScriptName, double pointSize);

QFont heavy(QuarnFontSize ofSize);
QFont bold(QuarnFontSize ofSize);
QFont semiBold(QuarnFontSize ofSize);
QFont medium(QuarnFontSize ofSize);
QFont regular(QuarnFontSize ofSize);
QFont light(QuarnFontSize ofSize);
QFont ultraLight(QuarnFontSize ofSize);

// The monospaced face at `pointSize`.
QFont monospaced(double pointSize);

} // namespace Font

} // namespace quarn::kit
