/*
 * Registers the kit's font files with Qt and builds QFont values from them. registerFont loads a
 * file, adds it to Qt's font database and records its family, style and weight in a process-wide
 * registry under the font's name; Font::custom later looks that name up and copies the details
 * into a QFont. registerFonts therefore has to run before the Font functions, or they fall back to
 * using the name as a family. Sizes pass through setPointSize, which converts kit points to Qt
 * points.
 */
#include "designkit/Theme/Fonts.h"

#include "designkit/Theme/KitBundle.h"
#include "designkit/Theme/FatalError.h"

#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <map>
#include <mutex>

namespace quarn::kit {

namespace {

// What custom needs to ask Qt for exactly this face, since faces of one typeface can share a
// family name.
struct RegisteredFace {
    QString family;
    QString styleName;
    int weight;
};

// The font database knows faces by family and style, the kit by PostScript
// name; registration records the one for the other.
class FaceRegistry {
public:
    void record(const QString& postScriptName, RegisteredFace face)
    {
        std::scoped_lock lock(mutex_);
        // Registering a name again replaces its entry, so a repeated initialisation leaves one
        // record per name.
        faces_.insert_or_assign(postScriptName, std::move(face));
    }

    std::optional<RegisteredFace> find(const QString& postScriptName) const
    {
        std::scoped_lock lock(mutex_);
        auto found = faces_.find(postScriptName);
        // Returns a copy, so the caller holds no reference into the map once the lock is released.
        return found == faces_.end() ? std::nullopt : std::optional<RegisteredFace>(found->second);
    }

private:
    mutable std::mutex mutex_;
    std::map<QString, RegisteredFace> faces_;
};

FaceRegistry& faceRegistry()
{
    // Built on first use, so it is ready even for a call made during static initialisation.
    static FaceRegistry registry;
    return registry;
}

// Qt's reference resolution; a point of Qt's is 1/72 inch.
constexpr double referenceDotsPerInch = 96.0;
// The factor is 0.75: 16 kit points become 12 Qt points, which at 96 dots per inch are 16 pixels
// again.
constexpr double qtPointsPerKitPoint = 72.0 / referenceDotsPerInch;

[[noreturn]] void fontCreationFailed(const QString& fontName, const QString& fontExtension)
{
    fatalError(("Couldn't create font from filename: " + fontName + " with extension " + fontExtension).toStdString());
}

} // namespace

QString rawValue(QuarnFontType type)
{
    switch (type) {
    case QuarnFontType::heavy: return QStringLiteral("Poppins-ExtraBold");
    case QuarnFontType::bold: return QStringLiteral("Poppins-Bold");
    case QuarnFontType::semiBold: return QStringLiteral("Poppins-SemiBold");
    case QuarnFontType::medium: return QStringLiteral("Poppins-Medium");
    case QuarnFontType::regular: return QStringLiteral("Poppins-Regular");
    case QuarnFontType::light: return QStringLiteral("Poppins-Light");
    case QuarnFontType::ultraLight: return QStringLiteral("Poppins-Thin");
    }
    // Reached only by a value outside the enumerators; the empty name matches no face of the kit.
    return {};
}

std::optional<QuarnFontType> quarnFontType(const QString& rawValueText)
{
    for (QuarnFontType type : allQuarnFontTypes) {
        if (rawValue(type) == rawValueText)
            return type;
    }
    return std::nullopt;
}

double size(QuarnFontSize fontSize)
{
    switch (fontSize) {
    case QuarnFontSize::featureHeading: return 60;
    case QuarnFontSize::t1: return 36;
    case QuarnFontSize::t2: return 32;
    case QuarnFontSize::t3: return 28;
    case QuarnFontSize::h1: return 24;
    case QuarnFontSize::h2: return 20;
    case QuarnFontSize::h3: return 18;
    case QuarnFontSize::b1: return 16;
    case QuarnFontSize::b2: return 14;
    case QuarnFontSize::b3: return 12;
    case QuarnFontSize::footnote: return 10;
    }
    return 0;
}

QString monospacedFontName() { return QStringLiteral("RobotoMono-Regular"); }

void setPointSize(QFont& font, double points) { font.setPointSizeF(points * qtPointsPerKitPoint); }

double pointSize(const QFont& font)
{
    // pixelSize is -1 for a font sized in points. A positive one is already in kit points, as a
    // kit point is one pixel.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    // Reverses setPointSize: 12 Qt points give 12 / 0.75 = 16.
    return font.pointSizeF() / qtPointsPerKitPoint;
}

void registerFont(const Bundle& bundle, const QString& fontName, const QString& fontExtension)
{
    const std::optional<std::filesystem::path> url = resourceURL(bundle, fontName, fontExtension);
    if (!url)
        fontCreationFailed(fontName, fontExtension);
    QFile file(QString::fromStdString(url->string()));
    if (!file.open(QIODevice::ReadOnly))
        fontCreationFailed(fontName, fontExtension);
    const QByteArray data = file.readAll();
    // This font serves to check the data and read the face's names and weight; its size of 12 does
    // not reach the fonts that custom builds.
    const QRawFont font(data, 12);
    if (!font.isValid())
        fontCreationFailed(fontName, fontExtension);

    // The database's answer is not examined: a face registered before (a
    // second initialisation) stays usable either way.
    const int id = QFontDatabase::addApplicationFontFromData(data);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // The key is the name passed in, not one read from the file, so the file's base name must
    // equal the name later given to custom. If Qt lists no family for the id, as after a refused
    // registration, the family read from the data stands in.
    faceRegistry().record(fontName, RegisteredFace{families.isEmpty() ? font.familyName() : families.first(),
                                                   font.styleName(), font.weight()});
}

void registerFonts(const Bundle& bundle)
{
    for (QuarnFontType type : allQuarnFontTypes)
        registerFont(bundle, rawValue(type), QStringLiteral("ttf"));
    registerFont(bundle, monospacedFontName(), QStringLiteral("ttf"));
}

namespace Font {

QFont custom(const QString& postScriptName, double pointSize)
{
    QFont font;
    if (std::optional<RegisteredFace> face = faceRegistry().find(postScriptName)) {
        font.setFamily(face->family);
        font.setStyleName(face->styleName);
        // The raw font reports its weight as a plain int, while setWeight takes the enum, hence
        // the cast.
        font.setWeight(static_cast<QFont::Weight>(face->weight));
    } else {
        font.setFamily(postScriptName);
    }
    setPointSize(font, pointSize);
    return font;
}

namespace {
// For example, regular(QuarnFontSize::b1) becomes custom("Poppins-Regular", 16), a QFont of 12 Qt
// points.
QFont face(QuarnFontType type, QuarnFontSize ofSize) { return custom(rawValue(type), size(ofSize)); }
} // namespace

QFont heavy(QuarnFontSize ofSize) { return face(QuarnFontType::heavy, ofSize); }
QFont bold(QuarnFontSize ofSize) { return face(QuarnFontType::bold, ofSize); }
QFont semiBold(QuarnFontSize ofSize) { return face(QuarnFontType::semiBold, ofSize); }
QFont medium(QuarnFontSize ofSize) { return face(QuarnFontType::medium, ofSize); }
QFont regular(QuarnFontSize ofSize) { return face(QuarnFontType::regular, ofSize); }
QFont light(QuarnFontSize ofSize) { return face(QuarnFontType::light, ofSize); }
QFont ultraLight(QuarnFontSize ofSize) { return face(QuarnFontType::ultraLight, ofSize); }

QFont monospaced(double pointSize)
{
    QFont font = custom(monospacedFontName(), pointSize);
    // The pitch and style hint matter when the named face is not available: they steer Qt's
    // substitute towards another monospaced font.
    font.setFixedPitch(true);
    font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace Font

} // namespace quarn::kit
