/*
 * Checks that the kit's fonts are registered with Qt, that the font constructors draw the intended
 * face at the intended size, and that registration ends the process when a font file is absent or
 * unusable. Tests that draw or match fonts start the kit first, because lookup by family works on
 * the application's font database. The tests of raw values and of the size scale need no such
 * start and stand outside the fixture. The death tests register from scratch folders of their own,
 * so the kit's bundle stays unchanged.
 */
#include "designkit/QuarnDesignKit.h"
#include "designkit/Theme/KitBundle.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/tests/KitTestSupport.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

class KitFonts : public ::testing::Test {
protected:
    // Runs before each test, so tests that share a process start the kit repeatedly.
    void SetUp() override { QuarnDesignKit::initlize(); }
};

TEST_F(KitFonts, InitialisationRegistersEverySevenPoppinsFace)
{
    // Without the family the style list would be empty and the loop would report seven failures
    // for one cause, so the test stops here.
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Poppins")));
    const QStringList styles = QFontDatabase::styles(QStringLiteral("Poppins"));
    for (const char* style : {"ExtraBold", "Bold", "SemiBold", "Medium", "Regular", "Light", "Thin"})
        EXPECT_TRUE(styles.contains(QString::fromLatin1(style))) << style << " missing from " << styles.join(", ").toStdString();
}

TEST_F(KitFonts, SecondInitialisationIsHarmlessAndFacesStayUsable)
{
    QuarnDesignKit::initlize();
    // QFontInfo describes the font that Qt matched, not the one requested, so a silent substitute
    // would show here.
    const QFontInfo info(Font::bold(QuarnFontSize::b1));
    EXPECT_EQ(info.family(), QStringLiteral("Poppins"));
    EXPECT_EQ(info.styleName(), QStringLiteral("Bold"));
}

struct ConstructorCase {
    QFont (*constructor)(QuarnFontSize);
    QuarnFontSize size;
    const char* styleName;
    // Compared with pointSize(), not with QFont::pointSizeF(): by the factor of 0.75 checked
    // further down, 36 here is 27 in Qt's points.
    double points;
};

// KitFonts already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FontConstructors : public KitFonts, public ::testing::WithParamInterface<ConstructorCase> {};

TEST_P(FontConstructors, DrawTheirFaceAtTheScaleSize)
{
    const ConstructorCase& testCase = GetParam();
    const QFont font = testCase.constructor(testCase.size);
    const QRawFont drawn = QRawFont::fromFont(font);
    EXPECT_EQ(drawn.familyName(), QStringLiteral("Poppins"));
    EXPECT_EQ(drawn.styleName(), QString::fromLatin1(testCase.styleName));
    EXPECT_DOUBLE_EQ(pointSize(font), testCase.points);
}

// The style name becomes the suffix of each test's name, so it must be unique within the table and
// hold no blanks or hyphens.
INSTANTIATE_TEST_SUITE_P(EveryFace, FontConstructors,
                         ::testing::Values(ConstructorCase{&Font::heavy, QuarnFontSize::featureHeading, "ExtraBold", 60},
                                           ConstructorCase{&Font::bold, QuarnFontSize::t1, "Bold", 36},
                                           ConstructorCase{&Font::semiBold, QuarnFontSize::footnote, "SemiBold", 10},
                                           ConstructorCase{&Font::medium, QuarnFontSize::h1, "Medium", 24},
                                           ConstructorCase{&Font::regular, QuarnFontSize::b2, "Regular", 14},
                                           ConstructorCase{&Font::light, QuarnFontSize::h3, "Light", 18},
                                           ConstructorCase{&Font::ultraLight, QuarnFontSize::b3, "Thin", 12}),
                         [](const auto& info) { return std::string(info.param.styleName); });

// The size reaches the font unrounded; the rasteriser places it on the
// device's pixels (7.5 points are 15 pixels on a display of ratio 2).
TEST_F(KitFonts, FractionalSizesAreKept)
{
    // Neither these sizes nor their Qt equivalents are whole numbers (7.5 becomes 5.625), so
    // rounding in either unit would be noticed.
    for (double points : {7.5, 16.2, 19.8}) {
        const QFont font = Font::custom(rawValue(QuarnFontType::regular), points);
        EXPECT_DOUBLE_EQ(pointSize(font), points);
        // Qt's points at its reference resolution of 96 dots per inch.
        EXPECT_DOUBLE_EQ(font.pointSizeF(), points * 0.75);
    }
}

// The shipped face, not whatever "monospace" means on this machine.
TEST_F(KitFonts, MonospacedTextUsesTheShippedFixedPitchFace)
{
    const QFont font = Font::monospaced(11);
    const QRawFont drawn = QRawFont::fromFont(font);
    EXPECT_EQ(drawn.familyName(), QStringLiteral("Roboto Mono"));
    EXPECT_EQ(drawn.styleName(), QStringLiteral("Regular"));
    EXPECT_TRUE(QFontInfo(font).fixedPitch());
    EXPECT_DOUBLE_EQ(pointSize(font), 11);
}

TEST(QuarnFontType, RawValuesAreThePostScriptNamesInCaseOrder)
{
    QStringList names;
    for (QuarnFontType type : allQuarnFontTypes)
        names << rawValue(type);
    // The order counts as well as the names: registration goes through the faces in case order,
    // and the death tests below expect the first missing one to be named.
    EXPECT_EQ(names, QStringList({"Poppins-ExtraBold", "Poppins-Bold", "Poppins-SemiBold", "Poppins-Medium",
                                  "Poppins-Regular", "Poppins-Light", "Poppins-Thin"}));
}

TEST(QuarnFontType, MadeOnlyFromAnExactRawValue)
{
    EXPECT_EQ(quarnFontType("Poppins-Thin"), QuarnFontType::ultraLight);
    EXPECT_EQ(quarnFontType("Poppins-ExtraBold"), QuarnFontType::heavy);
    for (const char* other : {"poppins-thin", "POPPINS-THIN", "Poppins-Black", "Poppins", ""})
        EXPECT_FALSE(quarnFontType(QString::fromLatin1(other)).has_value()) << other;
}

TEST(QuarnFontSize, TypeScaleInCaseOrder)
{
    std::vector<double> sizes;
    for (QuarnFontSize fontSize : allQuarnFontSizes)
        sizes.push_back(size(fontSize));
    EXPECT_EQ(sizes, (std::vector<double>{60, 36, 32, 28, 24, 20, 18, 16, 14, 12, 10}));
}

TEST(FontRegistrationDeathTest, BundleWithoutAFontStopsNamingTheFace)
{
    // This style runs the test binary afresh for the child instead of only forking, which matters
    // when threads are already running. The lines before EXPECT_DEATH are run again in the child,
    // so it builds its own scratch folder.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::ScratchBundle empty;
    EXPECT_DEATH(registerFonts(empty.bundle()),
                 "Couldn't create font from filename: Poppins-ExtraBold with extension ttf");
}

TEST(FontRegistrationDeathTest, FileThatIsNoFontStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::ScratchBundle scratch;
    // The file exists, so finding it succeeds and loading it is what fails; the message is the
    // same as for a missing file.
    scratch.add("Poppins-Bold.ttf", "this is text, not a typeface");
    EXPECT_DEATH(registerFont(scratch.bundle(), "Poppins-Bold", "ttf"),
                 "Couldn't create font from filename: Poppins-Bold with extension ttf");
}

TEST(FontRegistrationDeathTest, StopsAtTheFirstMissingFaceInCaseOrder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::ScratchBundle scratch;
    const auto kitFace = resourceURL(kitBundle(), "Poppins-ExtraBold", "ttf");
    ASSERT_TRUE(kitFace.has_value());
    // A real copy of the first face lets registration get past it, so that the message must name
    // the second one.
    std::filesystem::copy_file(*kitFace, scratch.root() / "Poppins-ExtraBold.ttf");
    EXPECT_DEATH(registerFonts(scratch.bundle()), "filename: Poppins-Bold with extension ttf");
}

} // namespace
} // namespace quarn::kit
