// The part of a long line a row of a given width draws.

#include "designkit/Theme/FittedLine.h"

#include "designkit/Theme/BoundedText.h"
#include "designkit/Theme/Fonts.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTextBoundaryFinder>

#include <optional>

namespace quarn::kit {
namespace {

// Runs one parameterised test over a table of lines and widths, passing each line to fittedLine as
// UTF-8. A row that names its expected text is compared exactly. For the other rows the test
// measures the result with QFontMetrics in the same font, so no expected text depends on the
// installed fonts' widths.
const QString cutMark(QChar(0x2026));
// Two code points, four QChars, that form one grapheme cluster.
const QString usFlag = QString::fromUtf8("\U0001F1FA\U0001F1F8");

struct FitCase {
    const char* name;
    QString line;
    int width;
    std::optional<QString> shown; // nothing: the longest beginning that fits with "…" after it
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const FitCase& fit, std::ostream* out) { *out << fit.name; }

class FittedLineCases : public ::testing::TestWithParam<FitCase> {};

// The cluster of `text` that starts at `at`.
QString clusterAt(const QString& text, qsizetype at)
{
    // `at` must lie before the end of `text`: at the end toNextBoundary() returns -1 and the
    // length goes negative.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    clusters.setPosition(at);
    return text.sliced(at, clusters.toNextBoundary() - at);
}

TEST_P(FittedLineCases, ShowTheLongestBeginningThatFits)
{
    const FitCase& c = GetParam();
    const QFont font = Font::monospaced(10);
    const QFontMetrics metrics(font);
    const QByteArray utf8 = c.line.toUtf8();
    // The view borrows the buffer of `utf8`, which therefore has to be a named variable that
    // outlives the call.
    const QString shown = fittedLine(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), font, c.width);
    if (c.shown) {
        EXPECT_EQ(shown, *c.shown);
        return;
    }
    // Asserted, not expected, because chopped(1) below takes the last QChar to be the mark.
    ASSERT_TRUE(shown.endsWith(cutMark)) << "cut";
    const QString kept = shown.chopped(1);
    ASSERT_TRUE(c.line.startsWith(kept)) << "a beginning of the line";
    EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << "fits";
    // Measures the whole candidate string, since joined letters such as the Arabic row's can
    // change width with their neighbours.
    EXPECT_GT(metrics.horizontalAdvance(kept + clusterAt(c.line, kept.size()) + cutMark), c.width)
        << "one more cluster would not fit";
}

// "nothingFits" needs an exact text: the mark alone is wider than 0 and would fail the width
// check. "floodOfMarks" is one cluster of 20,001 QChars, of which Z and longestShownCluster - 1
// marks stay.
INSTANTIATE_TEST_SUITE_P(
    FittedLine, FittedLineCases,
    ::testing::Values(FitCase{"fitsWhole", "[t] [INFO] Found external drive", 400, "[t] [INFO] Found external drive"},
                      FitCase{"emptyLine", "", 400, QString()},
                      FitCase{"letters", QString(5'000, 'a'), 300, std::nullopt},
                      FitCase{"flags", "[t] [INFO] tool said: " + usFlag.repeated(2'000), 560, std::nullopt},
                      FitCase{"flagsNarrow", usFlag.repeated(2'000), 30, std::nullopt},
                      FitCase{"arabic", QString(QChar(0x0628)).repeated(5'000), 300, std::nullopt},
                      FitCase{"bothDirections", ("abc " + QString(QChar(0x05D0)).repeated(6) + " ").repeated(300), 450, std::nullopt},
                      FitCase{"nothingFits", "[t] [INFO] line", 0, cutMark},
                      FitCase{"floodOfMarks", "Z" + QString(QChar(0x0301)).repeated(20'000), 560,
                              "Z" + QString(QChar(0x0301)).repeated(longestShownCluster - 1) + cutMark},
                      FitCase{"widerThanTheLineBound", QString(5'000, 'a'), 1'000'000,
                              QString(lineTextBound, 'a') + cutMark}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarn::kit
