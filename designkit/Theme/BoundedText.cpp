#include "designkit/Theme/BoundedText.h"

#include <QFontMetrics>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <fontconfig/fontconfig.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <optional>

namespace quarn::kit {

namespace {

const QChar ellipsis(0x2026);

// Characters a cut looks back over to find where the grapheme rules start
// afresh; a cluster reaching further back is longer than any shown.
constexpr qsizetype contextCharacters = longestShownCluster + 1;

// Code units of the character at `at`: two for a surrogate pair, else one.
qsizetype characterSize(QStringView text, qsizetype at)
{
    return text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1;
}

// The start of the character that holds the code unit at `at`.
qsizetype characterStart(QStringView text, qsizetype at)
{
    return at > 0 && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate() ? at - 1 : at;
}

// Whether `at` falls between the two halves of a surrogate pair, where Qt's
// rules for Indic and Thai text can also mark a boundary; a cut never does.
bool splitsACharacter(QStringView text, qsizetype at)
{
    return at > 0 && at < text.size() && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate();
}

// The next or the previous boundary of `clusters` over `text` that splits no character.
qsizetype nextBoundary(QTextBoundaryFinder& clusters, QStringView text)
{
    qsizetype at = clusters.toNextBoundary();
    while (splitsACharacter(text, at))
        at = clusters.toNextBoundary();
    return at;
}

qsizetype previousBoundary(QTextBoundaryFinder& clusters, QStringView text)
{
    qsizetype at = clusters.toPreviousBoundary();
    while (splitsACharacter(text, at))
        at = clusters.toPreviousBoundary();
    return at;
}

// Whether a regional indicator (U+1F1E6 to U+1F1FF) starts at `at`; a test
// of two code units, as a run of them is counted one by one.
bool isRegionalIndicator(QStringView text, qsizetype at)
{
    return at + 1 < text.size() && text[at].unicode() == 0xD83C && text[at + 1].unicode() >= 0xDDE6
           && text[at + 1].unicode() <= 0xDDFF;
}

// Whether the grapheme rules join `character` to `before`, as the text is
// segmented on its own.
bool joins(QStringView before, QStringView character)
{
    const QString pair = before.toString().append(character);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, pair);
    clusters.setPosition(before.size());
    return !clusters.isAtBoundary();
}

// Whether the character at `at` joins whatever cluster is before it, as a
// mark or a joiner does.
bool extendsTheClusterBefore(QStringView text, qsizetype at)
{
    return joins(u"x", text.sliced(at, characterSize(text, at)));
}

// Whether the character at `at`, after the one before it, is a boundary
// whatever came before those two: the rules that look further back (an emoji
// after a zero-width joiner, a consonant after a virama) join nothing there.
bool isBoundaryInAnyContext(QStringView text, qsizetype at)
{
    const qsizetype previous = characterStart(text, at - 1);
    const QStringView pair = text.sliced(previous, at - previous + characterSize(text, at));
    for (const QStringView context : {QStringView(), QStringView(u"\U0001F44D"), QStringView(u"\u0915\u094D")}) {
        if (joins(context.toString().append(pair.first(at - previous)), pair.sliced(at - previous)))
            return false;
    }
    return true;
}

// A character start at or before `at` after which the grapheme boundaries of
// `text` come out the same when it is segmented from there: that of a
// character that joins no cluster before it, or of a pair of regional
// indicators, which pair from the start of their run (the run is counted
// back to there, a scan of code units). Nothing when the contextCharacters
// before `at` all join the cluster before them: `at` is then inside a cluster
// too long to be shown whole.
std::optional<qsizetype> contextStart(QStringView text, qsizetype at)
{
    for (qsizetype looked = 0;; ++looked) {
        if (at == 0)
            return 0;
        if (isRegionalIndicator(text, at)) {
            qsizetype run = at;
            while (run >= 2 && isRegionalIndicator(text, run - 2))
                run -= 2;
            return run + (at - run) / 4 * 4;
        }
        if (!extendsTheClusterBefore(text, at))
            return at;
        if (looked == contextCharacters)
            return std::nullopt;
        at = characterStart(text, at - 1);
    }
}

// Where the cluster [start, end) of `text` is cut: after its first
// longestShownCluster code points, or -1 when it has no more than those.
qsizetype longClusterCut(QStringView text, qsizetype start, qsizetype end)
{
    qsizetype codePoints = 0;
    for (qsizetype at = start; at < end; ++codePoints) {
        if (codePoints == longestShownCluster)
            return at;
        at += text[at].isHighSurrogate() && at + 1 < end && text[at + 1].isLowSurrogate() ? 2 : 1;
    }
    return -1;
}

// Where the beginning of `text` within `bound` code units is cut: nothing when
// the whole text is within it.
std::optional<qsizetype> headCut(QStringView text, qsizetype bound)
{
    // Boundaries up to the bound depend on the characters before them and the
    // whole character after them.
    const QStringView window = text.first(bound < text.size() ? bound + characterSize(text, bound) : text.size());
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, window.data(), window.size());
    qsizetype start = 0;
    for (qsizetype end = nextBoundary(clusters, window); end > start; end = nextBoundary(clusters, window)) {
        if (const qsizetype cut = longClusterCut(window, start, end); cut >= 0)
            return cut <= bound ? cut : start;
        if (end > bound)
            return start;
        start = end;
    }
    return std::nullopt;
}

// Where the end of `text` within `bound` code units starts: nothing when the
// whole text is within it.
std::optional<qsizetype> tailCut(QStringView text, qsizetype bound)
{
    // The part shown starts here or after, on a boundary of the whole text. It
    // is segmented from a start after which the boundaries are those the whole
    // text has.
    qsizetype earliest = text.size() - bound;
    qsizetype from = 0;
    std::optional<qsizetype> start = 0;
    if (earliest > 0) {
        from = characterStart(text, earliest - 1);
        start = contextStart(text, from);
        from = start.value_or(from);
    }
    const QStringView window = text.sliced(from);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, window.data(), window.size());
    if (!start) {
        // `from` is inside a long cluster, which ends at the next boundary
        // unless a rule looking further back takes in the cluster after it.
        qsizetype end = nextBoundary(clusters, window);
        if (end < window.size() && !isBoundaryInAnyContext(text, from + end))
            end = nextBoundary(clusters, window);
        earliest = from + end;
    }
    clusters.toEnd();
    qsizetype end = window.size();
    for (qsizetype boundary = previousBoundary(clusters, window); boundary >= 0 && boundary < end;
         boundary = previousBoundary(clusters, window)) {
        if (longClusterCut(window, boundary, end) >= 0 || from + boundary < earliest)
            return from + end;
        end = boundary;
    }
    return std::nullopt;
}

// Where the part of `text` from its kept end within `bound` code units ends
// (for the head) or starts (for the tail): nothing when the whole text is
// within it.
std::optional<qsizetype> codeUnitCut(QStringView text, qsizetype bound, KeptEnd kept)
{
    return kept == KeptEnd::head ? headCut(text, bound) : tailCut(text, bound);
}

// `text` cut at `cut` and marked as cut where it goes on, or whole.
QString cutAt(QStringView text, std::optional<qsizetype> cut, KeptEnd kept)
{
    if (!cut)
        return text.toString();
    return kept == KeptEnd::head ? text.first(*cut).toString() + ellipsis : ellipsis + text.sliced(*cut).toString();
}

// The code point at `at`.
char32_t characterAt(QStringView text, qsizetype at)
{
    return characterSize(text, at) == 2 ? QChar::surrogateToUcs4(text[at], text[at + 1]) : text[at].unicode();
}

// Whether the cluster [start, end) of `text` is drawn as an emoji picture by
// Unicode's rules: it holds a character shown as emoji by default, a
// pictographic one asking for that with U+FE0F, a regional indicator (paired
// or alone) or a skin tone, or joins a pictographic character to others with
// U+200D or tags. A keycap (a digit, # or * in U+20E3) is drawn as text. A
// text selector U+FE0E changes nothing: Qt draws the character from the first
// font that has it, the colour emoji font for most of these.
bool isEmojiPicture(QStringView text, qsizetype start, qsizetype end)
{
    if (QStringView(u"0123456789#*").contains(text[start]) && text.sliced(start, end - start).contains(QChar(0x20E3)))
        return false;
    bool pictographic = false;
    for (qsizetype at = start; at < end; at += characterSize(text, at)) {
        const auto character = static_cast<UChar32>(characterAt(text, at));
        if (isRegionalIndicator(text, at) || u_hasBinaryProperty(character, UCHAR_EMOJI_PRESENTATION)
            || u_hasBinaryProperty(character, UCHAR_EMOJI_MODIFIER))
            return true;
        if (u_hasBinaryProperty(character, UCHAR_EXTENDED_PICTOGRAPHIC)) {
            const qsizetype next = at + characterSize(text, at);
            if (next < end && text[next].unicode() == 0xFE0F)
                return true;
            pictographic = true;
        } else if (pictographic && (character == 0x200D || (character >= 0xE0020 && character <= 0xE007F))) {
            return true;
        }
    }
    return false;
}

// The characters some installed font has a glyph for, read from the fonts'
// coverage once in the process.
const FcCharSet& installedCoverage()
{
    static const FcCharSet* const covered = [] {
        FcCharSet* all = FcCharSetCreate();
        for (const FcSetName fonts : {FcSetSystem, FcSetApplication}) {
            const FcFontSet* set = FcConfigGetFonts(nullptr, fonts);
            for (int font = 0; set != nullptr && font < set->nfont; ++font) {
                FcCharSet* coverage = nullptr;
                if (FcPatternGetCharSet(set->fonts[font], FC_CHARSET, 0, &coverage) == FcResultMatch)
                    FcCharSetMerge(all, coverage, nullptr);
            }
        }
        return all;
    }();
    return *covered;
}

// Whether the character at `at` is one Qt searches every installed font for,
// in vain: no font has a glyph for it, and it is drawn, not a control or a
// character that is shown as nothing.
bool isUncovered(QStringView text, qsizetype at)
{
    const auto character = static_cast<UChar32>(characterAt(text, at));
    if (character < 0x80 || u_hasBinaryProperty(character, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
        return false;
    const auto category = static_cast<UCharCategory>(u_charType(character));
    return category != U_CONTROL_CHAR && category != U_LINE_SEPARATOR && category != U_PARAGRAPH_SEPARATOR
           && !FcCharSetHasChar(&installedCoverage(), static_cast<FcChar32>(character));
}

// Whether the cluster [start, end) of `text` holds a character that no
// installed font covers.
bool holdsUncovered(QStringView text, qsizetype start, qsizetype end)
{
    for (qsizetype at = start; at < end; at += characterSize(text, at)) {
        if (isUncovered(text, at))
            return true;
    }
    return false;
}

// Where `text` is cut, counting its clusters from its kept end, so that at
// most shownPictureClusters of them are emoji pictures, and at most
// shownUncoveredClusters hold a character that no installed font covers:
// nothing when no more do.
std::optional<qsizetype> costlyClustersCut(QStringView text, KeptEnd kept)
{
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    const bool fromTheHead = kept == KeptEnd::head;
    if (!fromTheHead)
        clusters.toEnd();
    const auto nextCluster = [&] { return fromTheHead ? nextBoundary(clusters, text) : previousBoundary(clusters, text); };
    qsizetype pictures = 0;
    qsizetype uncovered = 0;
    qsizetype from = clusters.position();
    for (qsizetype to = nextCluster(); to >= 0 && to != from; from = to, to = nextCluster()) {
        const qsizetype start = std::min(from, to);
        const qsizetype end = std::max(from, to);
        if ((isEmojiPicture(text, start, end) && ++pictures > shownPictureClusters)
            || (holdsUncovered(text, start, end) && ++uncovered > shownUncoveredClusters))
            return from;
    }
    return std::nullopt;
}

// `text` from its kept end within `bound` code units, cut earlier where
// costlyClustersCut cuts that part.
QString boundedByCost(QStringView text, qsizetype bound, KeptEnd kept)
{
    const std::optional<qsizetype> cut = codeUnitCut(text, bound, kept);
    const qsizetype keptStart = kept == KeptEnd::head ? 0 : cut.value_or(0);
    const qsizetype keptEnd = kept == KeptEnd::head ? cut.value_or(text.size()) : text.size();
    if (const std::optional<qsizetype> costlyCut = costlyClustersCut(text.sliced(keptStart, keptEnd - keptStart), kept))
        return cutAt(text, keptStart + *costlyCut, kept);
    return cutAt(text, cut, kept);
}

// Characters at which Qt starts a new line of a label's text (a line feed, a
// return, U+2028, U+2029, and the frame markers U+FDD0 and U+FDD1, at which a
// text document starts a paragraph), and those at which Unicode breaks a line
// that Qt draws on one (U+000B, U+000C, U+0085), as another program the text
// is copied into may not.
bool isLineBreak(QChar character)
{
    switch (character.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
    case 0xFDD0:
    case 0xFDD1:
        return true;
    default:
        return false;
    }
}

// `text` with each line break shown as a space, a return and line feed together as one.
QString withLineBreaksAsSpaces(QStringView text)
{
    QString oneLine;
    oneLine.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (!isLineBreak(text[at]))
            oneLine += text[at];
        else if (text[at] != u'\r' || at + 1 == text.size() || text[at + 1] != u'\n')
            oneLine += u' ';
    }
    return oneLine;
}

} // namespace

void layOutUnwrapped(QTextLayout& layout)
{
    QTextOption unwrapped;
    unwrapped.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(unwrapped);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

QString boundedText(QStringView text, qsizetype bound, KeptEnd kept)
{
    return cutAt(text, codeUnitCut(text, std::max<qsizetype>(bound, 0), kept), kept);
}

QString boundedParagraph(QStringView text) { return boundedByCost(text, paragraphTextBound, KeptEnd::head); }

QString boundedQuote(QStringView text, KeptEnd kept)
{
    return boundedByCost(withLineBreaksAsSpaces(text), lineTextBound, kept);
}

QString boundedParagraph(std::string_view utf8)
{
    const std::string_view within = utf8Within(utf8, paragraphTextBound);
    return boundedParagraph(QString::fromUtf8(within.data(), static_cast<qsizetype>(within.size())));
}

QString boundedText(std::string_view utf8, qsizetype bound, KeptEnd kept)
{
    const std::string_view within = utf8Within(utf8, bound, kept);
    return boundedText(QString::fromUtf8(within.data(), static_cast<qsizetype>(within.size())), bound, kept);
}

std::string_view utf8Within(std::string_view utf8, qsizetype bound, KeptEnd kept)
{
    // A code unit takes at most three bytes (four for two units); the few
    // bytes over cover a character cut at the far end of the part. Past the
    // bound the part holds the character that decides the boundary at it,
    // and the tail's part the characters before it that decide the clusters
    // it may start with.
    std::size_t reach = 3 * (static_cast<std::size_t>(std::max<qsizetype>(bound, 0)) + 2) + 3;
    if (kept == KeptEnd::tail)
        reach += 4 * static_cast<std::size_t>(contextCharacters + 2);
    if (utf8.size() <= reach)
        return utf8;
    if (kept == KeptEnd::head)
        return utf8.substr(0, reach);
    std::size_t start = utf8.size() - reach;
    // Start at a character's first byte, not inside one.
    for (int skipped = 0; skipped < 3 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80; ++skipped)
        ++start;
    // Regional indicators pair from the start of their run: the part starts
    // an even number of them after it.
    const auto isRegionalIndicator = [&](std::size_t at) {
        return utf8.size() - at >= 4 && utf8.compare(at, 3, "\xF0\x9F\x87") == 0
               && static_cast<unsigned char>(utf8[at + 3]) >= 0xA6 && static_cast<unsigned char>(utf8[at + 3]) <= 0xBF;
    };
    if (isRegionalIndicator(start)) {
        std::size_t run = start;
        while (run >= 4 && isRegionalIndicator(run - 4))
            run -= 4;
        if ((start - run) / 4 % 2 == 1)
            start -= 4;
    }
    return utf8.substr(start);
}

qsizetype lineBound(const QFontMetrics& metrics, int width)
{
    int narrowest = metrics.horizontalAdvance(QLatin1Char(' '));
    for (const QChar character : QStringView(u".,:;'!|iIjl"))
        narrowest = std::min(narrowest, metrics.horizontalAdvance(character));
    return std::max(width, 0) / std::max(narrowest, 1) + 1;
}

QString boundedLine(QStringView text, const QFontMetrics& metrics, int width, KeptEnd kept)
{
    return boundedText(text, lineBound(metrics, width), kept);
}

} // namespace quarn::kit
