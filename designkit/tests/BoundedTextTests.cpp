// The part of a text from evidence, files or tools that a view shapes and measures.

#include "designkit/Theme/BoundedText.h"

#include "designkit/Theme/Fonts.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

namespace quarn::kit {
namespace {

const QString acute(QChar(0x0301));
const QString ellipsis(QChar(0x2026));
const QString grinning = QString::fromUtf8("\U0001F600");
const QString thumbsUp = QString::fromUtf8("\U0001F44D");
const QString lightSkin = QString::fromUtf8("\U0001F3FB"); // joins the cluster before it

struct BoundCase {
    const char* name;
    QString text;
    qsizetype bound;
    KeptEnd kept;
    QString shown;
};

void PrintTo(const BoundCase& boundCase, std::ostream* out) { *out << boundCase.name; }

class BoundedTextCases : public ::testing::TestWithParam<BoundCase> {};

TEST_P(BoundedTextCases, KeepWholeClustersWithinTheBound)
{
    const BoundCase& c = GetParam();
    EXPECT_EQ(boundedText(c.text, c.bound, c.kept), c.shown);
}

// The UTF-8 form decodes only what it needs and shows the same.
TEST_P(BoundedTextCases, AreTheSameFromUtf8)
{
    const BoundCase& c = GetParam();
    const QByteArray utf8 = c.text.toUtf8();
    EXPECT_EQ(boundedText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), c.bound, c.kept),
              c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    BoundedText, BoundedTextCases,
    ::testing::Values(
        BoundCase{"empty", "", 5, KeptEnd::head, ""},
        BoundCase{"withinTheBound", "abc", 3, KeptEnd::head, "abc"},
        BoundCase{"cutAtTheBound", "abcdef", 4, KeptEnd::head, "abcd" + ellipsis},
        BoundCase{"nothingWithinANoughtBound", "a", 0, KeptEnd::head, ellipsis},
        BoundCase{"clusterAcrossTheBoundLeftOut", "abe" + acute + "f", 3, KeptEnd::head, "ab" + ellipsis},
        BoundCase{"lineBreakPairKept", "ab\r\ncd", 3, KeptEnd::head, "ab" + ellipsis},
        BoundCase{"surrogatePairNotSplit", "a" + grinning + "b", 2, KeptEnd::head, "a" + ellipsis},
        BoundCase{"floodOfMarksCutAfter32CodePoints", "Z" + acute.repeated(20'000), lineTextBound, KeptEnd::head,
                  "Z" + acute.repeated(31) + ellipsis},
        BoundCase{"clusterOf32CodePointsWhole", "Z" + acute.repeated(31) + "x", 100, KeptEnd::head,
                  "Z" + acute.repeated(31) + "x"},
        BoundCase{"clusterOf33CodePointsCutAndTheTextEnds", "Z" + acute.repeated(32) + "x", 100, KeptEnd::head,
                  "Z" + acute.repeated(31) + ellipsis},
        BoundCase{"longClusterOfSurrogatePairsCutBetweenPairs", thumbsUp + lightSkin.repeated(40), 1000, KeptEnd::head,
                  thumbsUp + lightSkin.repeated(31) + ellipsis},
        BoundCase{"threeByteCharactersFromFarAway", QString(QChar(0x6F22)).repeated(5000), 100, KeptEnd::head,
                  QString(QChar(0x6F22)).repeated(100) + ellipsis},
        BoundCase{"fourByteCharactersFromFarAway", grinning.repeated(3000), 101, KeptEnd::head,
                  grinning.repeated(50) + ellipsis},
        BoundCase{"tailWithinTheBound", "/a/b", 4, KeptEnd::tail, "/a/b"},
        BoundCase{"tailCutAtTheBound", "/Volumes/Evidence/case.db", 7, KeptEnd::tail, ellipsis + "case.db"},
        BoundCase{"tailClusterAcrossTheBoundLeftOut", "ae" + acute + "bcd", 4, KeptEnd::tail, ellipsis + "bcd"},
        BoundCase{"tailStartsAfterAFloodOfMarks", "/Z" + acute.repeated(100) + "/end", lineTextBound, KeptEnd::tail,
                  ellipsis + "/end"},
        BoundCase{"tailOfThreeByteCharactersFromFarAway", "x" + QString(QChar(0x6F22)).repeated(5000), 100,
                  KeptEnd::tail, ellipsis + QString(QChar(0x6F22)).repeated(100)}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

// The bound for a line fills it at its width, whatever characters it holds.
TEST(BoundedLine, FillsTheLineItIsDrawnOn)
{
    const QFontMetrics metrics(Font::custom(QStringLiteral("Poppins-Regular"), 14));
    for (const int width : {0, 40, 150, 600}) {
        for (const char* character : {"i", "l", ".", " ", "W", "a"}) {
            const QString text = QString::fromLatin1(character).repeated(10'000);
            QString shown = boundedLine(text, metrics, width);
            ASSERT_TRUE(shown.endsWith(ellipsis)) << character << " at " << width;
            shown.chop(1);
            EXPECT_GE(metrics.horizontalAdvance(shown), width) << character << " at " << width;
            EXPECT_LT(shown.size(), text.size()) << character << " at " << width;
        }
    }
}

} // namespace
} // namespace quarn::kit
