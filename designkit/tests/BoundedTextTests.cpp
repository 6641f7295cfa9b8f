// The part of a text from evidence, files or tools that a view shapes and measures.

#include "designkit/Theme/BoundedText.h"

#include "designkit/Theme/Fonts.h"

#include "testing/TextSamples.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTextBoundaryFinder>

#include <iterator>
#include <random>
#include <set>

namespace quarn::kit {
namespace {

// A combining accent of one code unit. It joins the cluster of the character before it, so
// repeating it makes one cluster as long as a test needs.
const QString acute(QChar(0x0301));
// Marks the cut and comes on top of the bound: "abcdef" bounded to 4 shows four letters and then
// this character.
const QString ellipsis(QChar(0x2026));
// Lies outside the Basic Multilingual Plane, so it takes two code units in a QString and four
// bytes in UTF-8. With a bound of 101, fifty of them fit in 100 units and the next would need unit
// 102.
const QString grinning = QString::fromUtf8("\U0001F600");
const QString thumbsUp = QString::fromUtf8("\U0001F44D");
// With "ab", an emoji and this tone, a bound of 4 falls right between emoji and tone. Cutting
// there would change the emoji's colour, so both are left out and "ab" remains.
const QString lightSkin = QString::fromUtf8("\U0001F3FB"); // joins the cluster before it
// Binds the emoji on either side into one cluster, even when combining marks stand between the
// first emoji and the joiner. A tail that would start at the second emoji must therefore look back
// over the marks to learn that it is inside a cluster.
const QString zeroWidthJoiner(QChar(0x200D));
// Where a tail may start depends on the length of the run before it. With 100,001 of these and a
// bound of 6, the tail would start after 99,998, an even number and so a boundary, and three are
// shown. With 100,000 it would start after 99,997, inside a pair, so it moves on by one and two
// are shown.
const QString flagA = QString::fromUtf8("\U0001F1E6"); // regional indicators pair from the start of their run
const QString flagUS = QString::fromUtf8("\U0001F1FA\U0001F1F8");
const QString flagFR = QString::fromUtf8("\U0001F1EB\U0001F1F7");

// One text with its bound in UTF-16 code units, the end that is kept, and the exact result,
// ellipsis included.
struct BoundCase {
    // Becomes the last part of the test's name, so it must be unique within its instantiation and
    // hold only ASCII letters and digits.
    const char* name;
    QString text;
    qsizetype bound;
    KeptEnd kept;
    QString shown;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the short name for a case
// instead of the raw bytes of the struct.
void PrintTo(const BoundCase& boundCase, std::ostream* out) { *out << boundCase.name; }

// Both tests below run on every case, so one expected text has to hold for the UTF-16 and the
// UTF-8 form alike.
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
    // The view below points into this array, so the array has to stay alive through the call. The
    // bound still counts UTF-16 code units, not these bytes: a bound of 100 shows 100 characters
    // of three bytes each.
    const QByteArray utf8 = c.text.toUtf8();
    EXPECT_EQ(boundedText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), c.bound, c.kept),
              c.shown);
}

// A cluster that crosses the bound is left out whole: in "abe", accent, "f" with a bound of 3, the
// accented e takes units 2 and 3, so only "ab" stays. A single cluster is also cut after 32 code
// points, however large the bound: Z with 31 accents is whole, while Z with 32 loses the last
// accent and all that follows. That limit counts code points, not units, so an emoji with 31 skin
// tones stays although it takes 64 units. A tail that would start inside a long cluster starts
// after it.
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
                  KeptEnd::tail, ellipsis + QString(QChar(0x6F22)).repeated(100)},
        BoundCase{"skinToneAfterTheBoundKeptWithItsEmoji", "ab" + thumbsUp + lightSkin + "cd", 4, KeptEnd::head,
                  "ab" + ellipsis},
        BoundCase{"noCutInsideACharacterAfterDevanagari", QString(QChar(0x0915)) + thumbsUp + "x", 2, KeptEnd::head,
                  QString(QChar(0x0915)) + ellipsis},
        BoundCase{"tailFlagsPairedAsInTheWholeText", "x" + flagUS + flagFR, 6, KeptEnd::tail, ellipsis + flagFR},
        BoundCase{"tailOfAnEvenRunOfRegionalIndicatorsPairedFromItsStart", flagA.repeated(100'000), 6, KeptEnd::tail,
                  ellipsis + flagA.repeated(2)},
        BoundCase{"tailOfAnOddRunOfRegionalIndicatorsPairedFromItsStart", flagA.repeated(100'001), 6, KeptEnd::tail,
                  ellipsis + flagA.repeated(3)},
        BoundCase{"tailAfterAnEmojiJoinedAcrossALongRunOfMarks",
                  thumbsUp + acute.repeated(40) + zeroWidthJoiner + thumbsUp + "ab", 4, KeptEnd::tail, ellipsis + "ab"},
        BoundCase{"tailInsideALongClusterStartsAfterIt", "Z" + acute.repeated(50'000) + "end", 6, KeptEnd::tail,
                  ellipsis + "end"}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

// There is no bound here because boundedParagraph takes none: its limits are constants of the kit,
// and it keeps the head of the text.
struct ParagraphCase {
    const char* name;
    QString text;
    QString shown;
};

void PrintTo(const ParagraphCase& paragraphCase, std::ostream* out) { *out << paragraphCase.name; }

// Both forms of `text` bounded as a paragraph, which must agree.
QString paragraphOf(const QString& text)
{
    const QString shown = boundedParagraph(text);
    const QByteArray utf8 = text.toUtf8();
    // EXPECT rather than ASSERT, since GoogleTest's fatal assertions need a function that returns
    // void. When the two forms disagree, the UTF-16 result is still returned and compared by the
    // caller.
    EXPECT_EQ(boundedParagraph(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))), shown);
    return shown;
}

class BoundedParagraphCases : public ::testing::TestWithParam<ParagraphCase> {};

// A paragraph is cut by its code units, its long clusters and its clusters
// drawn as emoji pictures, alike on any machine.
TEST_P(BoundedParagraphCases, CutExactlyWhereItsCharactersSay)
{
    // Compared as UTF-8 strings, which GoogleTest prints as text when they differ.
    EXPECT_EQ(paragraphOf(GetParam().text).toStdString(), GetParam().shown.toStdString());
}

// Four emoji held together by three joiners: seven code points and eleven code units, but one
// cluster, which uses up one picture.
const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
// A digit, the emoji selector and the enclosing keycap make one cluster of three code units. It
// does not count as a picture, so 1,500 of them are cut by code units alone.
const QString keycap = QString::fromUtf8("1\uFE0F\u20E3");
const QString party = QString::fromUtf8("\U0001F389");
const QString emojiStyle(QChar(0xFE0F));
// Asks for the text form of the character before it. An emoji followed by this selector still uses
// up a picture, just as one followed by the emoji selector does.
const QString textStyle(QChar(0xFE0E));
// After an emoji instead of a digit it joins that emoji's cluster, and the cluster then counts as
// a picture, unlike the keycap above.
const QString keycapMark(QChar(0x20E3));
// The tests put a space after each, so no two of them pair into a flag; each still uses up one
// picture on its own.
const QString regionalIndicatorD = QString::fromUtf8("\U0001F1E9");
// In a run of tone, space, tone, space, the first tone stands alone and each later cluster is a
// space with the tone after it. The space behind the last tone shown belongs to the next cluster,
// which is cut, so the expected text drops it with chopped(1).
const QString mediumSkin = QString::fromUtf8("\U0001F3FD");
const QString unassigned(QChar(0x0378)); // no font has a glyph for it
const QString wordJoiner(QChar(0x2060)); // shown as nothing

// Whichever limit is reached first ends the paragraph: code units, pictures or characters without
// a glyph. After the last allowed picture plain text goes on until the next picture, which is why
// "ab " still stands before the ellipsis. Expected texts are built from the kit's constants, but
// the inputs have fixed lengths: 301 regional indicators make 151 clusters, so
// shownPictureClusters may be 150 at most for that cut to happen. The word joiner case repeats
// groups of four code units and needs a paragraphTextBound divisible by four, or part of another
// group would show.
INSTANTIATE_TEST_SUITE_P(
    BoundedText, BoundedParagraphCases,
    ::testing::Values(
        ParagraphCase{"lettersByCodeUnits", QString(5000, 'a'), QString(paragraphTextBound, 'a') + ellipsis},
        ParagraphCase{"shortTextWhole", "ab" + flagUS + thumbsUp + lightSkin, "ab" + flagUS + thumbsUp + lightSkin},
        ParagraphCase{"floodOfMarksCutAfter32CodePoints", "Z" + acute.repeated(20'000), "Z" + acute.repeated(31) + ellipsis},
        ParagraphCase{"flagUnderAFloodOfMarksCutAfter32CodePoints", flagUS + acute.repeated(20'000),
                      flagUS + acute.repeated(30) + ellipsis},
        ParagraphCase{"flagsCutAfterTheLastPictureShown", flagUS.repeated(20'000),
                      flagUS.repeated(shownPictureClusters) + ellipsis},
        ParagraphCase{"familiesCutAfterTheLastPictureShown", family.repeated(2'000),
                      family.repeated(shownPictureClusters) + ellipsis},
        ParagraphCase{"sequencesAsManyAsShownWhole", ("ab " + flagUS).repeated(shownPictureClusters),
                      ("ab " + flagUS).repeated(shownPictureClusters)},
        ParagraphCase{"loneEmojiAmongWordsCutAfterTheLastPictureShown", ("ab " + grinning).repeated(1'000),
                      ("ab " + grinning).repeated(shownPictureClusters) + "ab " + ellipsis},
        ParagraphCase{"loneEmojiCutAfterTheLastPictureShown", quarn::testing::repeatedTo(party, 4096),
                      party.repeated(shownPictureClusters) + ellipsis},
        ParagraphCase{"loneEmojiWithPresentationSelectorsCutAfterTheLastPictureShown",
                      quarn::testing::repeatedTo(party + emojiStyle, 4096),
                      (party + emojiStyle).repeated(shownPictureClusters) + ellipsis},
        ParagraphCase{"loneRegionalIndicatorsCutAfterTheLastPictureShown",
                      quarn::testing::repeatedTo(regionalIndicatorD + " ", 4096),
                      (regionalIndicatorD + " ").repeated(shownPictureClusters) + ellipsis},
        // A skin tone joins the space before it.
        ParagraphCase{"loneSkinTonesCutAfterTheLastPictureShown", quarn::testing::repeatedTo(mediumSkin + " ", 4096),
                      (mediumSkin + " ").repeated(shownPictureClusters).chopped(1) + ellipsis},
        ParagraphCase{"loneEmojiWithTextSelectorsCutAfterTheLastPictureShown",
                      quarn::testing::repeatedTo(party + textStyle, 4096),
                      (party + textStyle).repeated(shownPictureClusters) + ellipsis},
        ParagraphCase{"emojiInAKeycapCutAfterTheLastPictureShown", quarn::testing::repeatedTo(party + keycapMark, 4096),
                      (party + keycapMark).repeated(shownPictureClusters) + ellipsis},
        ParagraphCase{"lettersAfterTheLastPictureShownCut", ("ab " + thumbsUp + lightSkin).repeated(200),
                      ("ab " + thumbsUp + lightSkin).repeated(shownPictureClusters) + "ab " + ellipsis},
        ParagraphCase{"oddRegionalIndicatorsPairedAndCountedByCluster", flagA.repeated(301),
                      flagA.repeated(2 * shownPictureClusters) + ellipsis},
        ParagraphCase{"keycapsByCodeUnits", keycap.repeated(1'500),
                      keycap.repeated(paragraphTextBound / keycap.size()) + ellipsis},
        ParagraphCase{"charactersNoFontCoversCutAfterTheLastShown", unassigned.repeated(5'000),
                      unassigned.repeated(shownUncoveredClusters) + ellipsis},
        ParagraphCase{"lettersAfterTheLastCharacterNoFontCoversCut", ("ab" + unassigned).repeated(300),
                      ("ab" + unassigned).repeated(shownUncoveredClusters) + "ab" + ellipsis},
        ParagraphCase{"charactersShownAsNothingByCodeUnits", ("ab" + wordJoiner + "\n").repeated(2'000),
                      ("ab" + wordJoiner + "\n").repeated(paragraphTextBound / 4) + ellipsis}),
    [](const ::testing::TestParamInfo<ParagraphCase>& info) { return std::string(info.param.name); });

// As with paragraphs the limits are constants, but the kept end varies, and the pictures and code
// units are counted from that end.
struct QuoteCase {
    const char* name;
    QString text;
    KeptEnd kept;
    QString shown;
};

void PrintTo(const QuoteCase& quoteCase, std::ostream* out) { *out << quoteCase.name; }

class BoundedQuoteCases : public ::testing::TestWithParam<QuoteCase> {};

// A quoted name or path is one line, cut from the end it does not keep by its
// code units and its costly clusters, so that what a paragraph shows of the
// sentences around it never depends on it.
TEST_P(BoundedQuoteCases, IsOneLineCutFromTheEndItDoesNotKeep)
{
    EXPECT_EQ(boundedQuote(GetParam().text, GetParam().kept).toStdString(), GetParam().shown.toStdString());
}

const QString flagDE = QString::fromUtf8("\U0001F1E9\U0001F1EA");
const QString eAcute = "e" + acute; // a cluster of two code units

// Each line break becomes one space, with CR LF counting as one break, and spaces are not merged:
// sixty line feeds give sixty spaces. With four flags too many, the head keeps the first ones and
// the tail the last ones. In the two cases that split no cluster, "x" takes one unit and each
// accented e two: with a bound of 10, nine units are left, which hold four pairs, or 10 / 2 - 1.
// That formula holds for an even lineTextBound only.
INSTANTIATE_TEST_SUITE_P(
    BoundedText, BoundedQuoteCases,
    ::testing::Values(
        QuoteCase{"ordinaryNameWhole", QString::fromUtf8("Samsung T7 Shield – Kopie 😀"), KeptEnd::head,
                  QString::fromUtf8("Samsung T7 Shield – Kopie 😀")},
        QuoteCase{"ordinaryPathWhole", "/private/tmp/QUARN_TESSEL_Updater.lock", KeptEnd::tail,
                  "/private/tmp/QUARN_TESSEL_Updater.lock"},
        QuoteCase{"lineBreaksAsSpaces",
                  QString::fromUtf8("a\nb\rc\r\nd\ve\ff\u0085g\u2028h\u2029i") + QChar(0xFDD0) + "j" + QChar(0xFDD1) + "k",
                  KeptEnd::head, "a b c d e f g h i j k"},
        QuoteCase{"sixtyLineFeedsAsSpaces", "Trip" + QString(60, '\n') + "Drive", KeptEnd::head,
                  "Trip" + QString(60, ' ') + "Drive"},
        QuoteCase{"flagsOverTheBoundCutAtTheHead", "Trip " + flagDE.repeated(shownPictureClusters + 4), KeptEnd::head,
                  "Trip " + flagDE.repeated(shownPictureClusters) + ellipsis},
        QuoteCase{"flagsOverTheBoundCutAtTheTail", "/Volumes/" + flagDE.repeated(shownPictureClusters + 4) + "/x.lock",
                  KeptEnd::tail, ellipsis + flagDE.repeated(shownPictureClusters) + "/x.lock"},
        QuoteCase{"picturesAsManyAsShownWholeAtTheTail", "/" + (grinning + "/").repeated(shownPictureClusters),
                  KeptEnd::tail, "/" + (grinning + "/").repeated(shownPictureClusters)},
        QuoteCase{"familiesOverTheBoundCutAtTheTail", "/" + (family + "/").repeated(shownPictureClusters + 1),
                  KeptEnd::tail, ellipsis + "/" + (family + "/").repeated(shownPictureClusters)},
        QuoteCase{"uncoveredClustersCutAtTheHead", "x" + unassigned.repeated(shownUncoveredClusters + 10),
                  KeptEnd::head, "x" + unassigned.repeated(shownUncoveredClusters) + ellipsis},
        QuoteCase{"uncoveredClustersCutAtTheTail", unassigned.repeated(shownUncoveredClusters + 10) + "x",
                  KeptEnd::tail, ellipsis + unassigned.repeated(shownUncoveredClusters) + "x"},
        QuoteCase{"lettersCutAtTheHeadByCodeUnits", QString(2 * lineTextBound, 'a'), KeptEnd::head,
                  QString(lineTextBound, 'a') + ellipsis},
        QuoteCase{"lettersCutAtTheTailByCodeUnits", "/" + QString(2 * lineTextBound, 'a'), KeptEnd::tail,
                  ellipsis + QString(lineTextBound, 'a')},
        // The bound falls between the two code units of a cluster.
        QuoteCase{"codeUnitCutAtTheHeadSplitsNoCluster", "x" + eAcute.repeated(lineTextBound), KeptEnd::head,
                  "x" + eAcute.repeated(lineTextBound / 2 - 1) + ellipsis},
        QuoteCase{"codeUnitCutAtTheTailSplitsNoCluster", eAcute.repeated(lineTextBound) + "x", KeptEnd::tail,
                  ellipsis + eAcute.repeated(lineTextBound / 2 - 1) + "x"}),
    [](const ::testing::TestParamInfo<QuoteCase>& info) { return std::string(info.param.name); });

// Guards the limits from the other side: set too low, they would cut ordinary writing, and these
// samples would no longer come back whole.
class OrdinaryParagraph : public ::testing::TestWithParam<quarn::testing::TextSample> {};

// Prose in any script, and messages with emoji through them, are shown whole.
TEST_P(OrdinaryParagraph, IsWhole) { EXPECT_EQ(paragraphOf(GetParam().text).toStdString(), GetParam().text.toStdString()); }

INSTANTIATE_TEST_SUITE_P(BoundedText, OrdinaryParagraph, ::testing::ValuesIn(quarn::testing::ordinaryTexts()),
                         [](const auto& info) { return std::string(info.param.name); });
// Two instantiations of one fixture need different prefixes; the names of the samples then have to
// be unique only within each.
INSTANTIATE_TEST_SUITE_P(Thaana, OrdinaryParagraph, ::testing::ValuesIn(quarn::testing::thaanaTexts()),
                         [](const auto& info) { return std::string(info.param.name); });

// The grapheme boundaries of `text` as it is segmented whole (between
// characters: Qt's Indic rules can also mark one inside a surrogate pair).
std::set<qsizetype> boundariesOf(const QString& text)
{
    // Zero goes in by hand because the finder starts there and reports only later boundaries. With
    // it in the set, the std::prev in the test below has an element to step back to even for a
    // bound of 0.
    std::set<qsizetype> boundaries{0};
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    // The finder returns -1 when no boundary is left, which ends the loop. The end of a text that
    // is not empty is reported too, and the lookup for a tail with a bound of 0 relies on it.
    for (qsizetype at = clusters.toNextBoundary(); at > 0; at = clusters.toNextBoundary()) {
        // The size is tested first because the end of the text is a boundary but has no character
        // to look at.
        if (at == text.size() || !text[at].isLowSurrogate())
            boundaries.insert(at);
    }
    return boundaries;
}

// Short texts of characters whose clusters depend on what comes before them:
// each cut is the boundary of the whole text nearest the bound, whether the
// text comes as UTF-16 or as UTF-8. (Qt segments Indic and Thai text by rules
// of its own that depend on the script of the whole run, so they are not among them.)
TEST(BoundedText, CutsAtTheNearestBoundaryOfTheWholeText)
{
    // Each entry is one code point. U+1100, U+1161 and U+AC00 are Hangul letters and a syllable
    // that join by their order, U+0600 joins the character after it, and CR joins only an LF that
    // follows.
    const QString alphabet[] = {"a",       acute, zeroWidthJoiner, thumbsUp, lightSkin, flagA, "\r", "\n",
                                QString(QChar(0x1100)), QString(QChar(0x1161)), QString(QChar(0xAC00)),
                                QString(QChar(0x0600))};
    // The fixed seed makes a failure repeat from run to run. How the distribution maps the
    // generator's numbers is left to the standard library, so another toolchain may draw other
    // texts.
    std::mt19937 random(73);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
    // The length goes round from 1 to 12 code points, 250 rounds for each. No text reaches 32 code
    // points, so the limit on a single cluster stays out of play and the bound alone decides the
    // cut.
    for (int round = 0; round < 3000; ++round) {
        QString text;
        for (int length = round % 12 + 1; length > 0; --length)
            text += alphabet[pick(random)];
        // Qt starts the pairs of regional indicators right after an emoji at the second one.
        if (text.contains(thumbsUp + flagA))
            continue;
        const std::set<qsizetype> boundaries = boundariesOf(text);
        const QByteArray utf8 = text.toUtf8();
        const std::string_view utf8View(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        // Includes a bound of 0, where head and tail are only the ellipsis, and the full length,
        // where nothing is cut and no ellipsis appears.
        for (qsizetype bound = 0; bound <= text.size(); ++bound) {
            // The last boundary at or before the bound. For "a" and an emoji the boundaries are 0,
            // 1 and 3, so a bound of 2 cuts after the "a".
            const qsizetype headEnd = *std::prev(boundaries.upper_bound(bound));
            // The first boundary at or after the place where exactly `bound` units would remain.
            // For the same text of 3 units, a bound of 2 gives 1 and keeps the emoji, while a
            // bound of 1 looks from 2, finds 3 and keeps nothing.
            const qsizetype tailStart = *boundaries.lower_bound(text.size() - bound);
            const QString head = headEnd == text.size() ? text : text.first(headEnd) + ellipsis;
            const QString tail = tailStart == 0 ? text : ellipsis + text.sliced(tailStart);
            // GoogleTest evaluates the streamed message only on failure, so passing rounds do not
            // pay for it. Hex shows the joiners and marks that would be invisible or merge in
            // printed text.
            const auto where = [&] { return "text " + text.toUtf8().toHex(' ') + " cut at " + QByteArray::number(bound); };
            ASSERT_EQ(boundedText(text, bound, KeptEnd::head), head) << where().constData();
            ASSERT_EQ(boundedText(text, bound, KeptEnd::tail), tail) << where().constData();
            ASSERT_EQ(boundedText(utf8View, bound, KeptEnd::head), head) << where().constData();
            ASSERT_EQ(boundedText(utf8View, bound, KeptEnd::tail), tail) << where().constData();
        }
    }
}

// The bound for a line fills it at its width, whatever characters it holds.
TEST(BoundedLine, FillsTheLineItIsDrawnOn)
{
    const QFontMetrics metrics(Font::custom(QStringLiteral("Poppins-Regular"), 14));
    // A width of 0 still has to give a cut text that ends in the ellipsis.
    for (const int width : {0, 40, 150, 600}) {
        // In a proportional font a line of "i" needs many more characters than a line of "W", so
        // one fixed count could not suit both.
        for (const char* character : {"i", "l", ".", " ", "W", "a"}) {
            const QString text = QString::fromLatin1(character).repeated(10'000);
            QString shown = boundedLine(text, metrics, width);
            // Fatal, because the next step removes the last character and the measurement is only
            // right if that was the ellipsis.
            ASSERT_TRUE(shown.endsWith(ellipsis)) << character << " at " << width;
            shown.chop(1);
            // The bound may reach past the line's end but may not fall short of it, measured
            // without the ellipsis. The check after it makes sure that the long text was still
            // cut.
            EXPECT_GE(metrics.horizontalAdvance(shown), width) << character << " at " << width;
            EXPECT_LT(shown.size(), text.size()) << character << " at " << width;
        }
    }
}

} // namespace
} // namespace quarn::kit
