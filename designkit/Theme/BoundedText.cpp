#include "designkit/Theme/BoundedText.h"

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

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

// `text` up to `cut`, marked as cut, or whole.
QString cutAt(QStringView text, std::optional<qsizetype> cut)
{
    return cut ? text.first(*cut).toString() + ellipsis : text.toString();
}

QString tail(QStringView text, qsizetype bound)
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
    const auto startAt = [&](qsizetype at) -> QString { return ellipsis + window.sliced(at).toString(); };
    clusters.toEnd();
    qsizetype end = window.size();
    for (qsizetype boundary = previousBoundary(clusters, window); boundary >= 0 && boundary < end;
         boundary = previousBoundary(clusters, window)) {
        if (longClusterCut(window, boundary, end) >= 0 || from + boundary < earliest)
            return startAt(end);
        end = boundary;
    }
    return text.toString();
}

// Processor time the calling thread has used, in milliseconds: what laying
// out costs it, however busy the machine is with other work.
double threadMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// What laying out `text` in `font` `times` times costs.
double layoutMilliseconds(const QString& text, const QFont& font, int times)
{
    const double started = threadMilliseconds();
    for (int laidOut = 0; laidOut < times; ++laidOut) {
        QTextLayout layout(text, font);
        layOutUnwrapped(layout);
    }
    return threadMilliseconds() - started;
}

// Marks a way of drawing that takes a glyph from a colour font, and one with
// a glyph missing from every installed font.
const QString inColour = QStringLiteral("colour;");
const QString missingGlyph = QStringLiteral("missing;");

// A font as a way of drawing names it.
QString nameOf(const QRawFont& font) { return font.familyName() + u'/' + font.styleName() + u';'; }

// Whether `font` draws its glyphs in colour, from bitmaps or layers: Qt lays
// out an emoji sequence from such a font hundreds of times as slowly as a
// letter. Asked once for each font.
bool isColourFont(const QRawFont& font)
{
    static std::mutex mutex;
    static std::map<QString, bool> known;
    const std::scoped_lock lock(mutex);
    const auto [found, added] = known.try_emplace(nameOf(font));
    if (added)
        found->second = !font.fontTable("CBLC").isEmpty() || !font.fontTable("COLR").isEmpty();
    return found->second;
}

// How Qt draws a cluster, which decides what laying it out costs: the fonts
// of its glyphs, whether one of them draws in colour, and whether a glyph is
// missing from every installed font (glyph 0), which Qt finds only after
// searching each of them.
QString drawingOf(const QTextLayout& layout, qsizetype start, qsizetype length)
{
    QString drawing;
    bool colour = false;
    for (const QGlyphRun& run : layout.glyphRuns(static_cast<int>(start), static_cast<int>(length))) {
        const QRawFont font = run.rawFont();
        drawing += nameOf(font);
        colour = colour || isColourFont(font);
        const QList<quint32> glyphs = run.glyphIndexes();
        if (std::find(glyphs.begin(), glyphs.end(), 0U) != glyphs.end())
            drawing += missingGlyph;
    }
    return colour ? drawing + inColour : drawing;
}

// Clusters a sample holds at least, and code units it grows to: a way of
// drawing and letters are timed in pieces of about the same length, as the
// cost of a character grows with the length of the line it is in. Each is
// laid out often enough to take sampleMilliseconds, so that timing it
// measures the layout and not the timing.
constexpr qsizetype sampleClusters = 8;
constexpr qsizetype sampleLength = 256;
constexpr double sampleMilliseconds = 1;
// Times a sample and letters as long to lay out are laid out, one right
// after the other; the middle of the ratios of their costs is kept, as other
// work on the machine slows both of a pair alike and a few pairs unevenly.
constexpr int samplings = 9;
// A timed cost is taken at this many times what it measured: from one run
// to the next, and with the sanitizers, the measure of a way of drawing
// spreads by about as much.
constexpr double timedCostMargin = 1.5;
// Letters a cluster drawn in colour costs: about what Qt takes for it on a
// busy machine; on an idle one it takes 400 to 700.
constexpr double colourClusterCost = 768;

// What laying out a cluster costs, by how Qt draws it, in letters of the
// font it is laid out in: measured once for each way of drawing, from the
// first clusters drawn so, and kept, so that a text is cut alike each time.
// A cluster the font draws itself is a letter of it, and one drawn in colour
// costs colourClusterCost: timed against letters, it costs two to three times
// as much on a busy machine as on an idle one, and a sentence with emoji
// through it is shown whole on either.
class ClusterCosts {
public:
    double costOf(const QString& drawing, const QStringList& clusters, const QFont& font)
    {
        if (drawing.endsWith(inColour))
            return colourClusterCost;
        const std::scoped_lock lock(mutex_);
        const QString key = font.key() + u'|' + drawing;
        if (const auto known = costs_.find(key); known != costs_.end())
            return known->second;
        return costs_[key] = drawing == drawingInItself(font) ? 1 : timedCostMargin * measure(clusters, font);
    }

private:
    // How the font draws what it has a glyph for.
    static QString drawingInItself(const QFont& font) { return nameOf(QRawFont::fromFont(font)); }

    // What laying out one of `clusters` costs against a letter: a sample of
    // them and letters that take about as long are laid out in turn.
    static double measure(const QStringList& clusters, const QFont& font)
    {
        QString sample;
        qsizetype count = 0;
        while (count < sampleClusters) {
            for (const QString& cluster : clusters)
                sample += cluster;
            count += clusters.size();
        }
        while (sample.size() * 2 <= sampleLength) {
            sample += sample;
            count *= 2;
        }
        const QString letters(sampleLength, u'a');
        // Laid out once before they are timed: that can load a font.
        const int sampleTimes = timesToFill(sample, font);
        const int letterTimes = timesToFill(letters, font);
        std::vector<double> ratios;
        for (int round = 0; round < samplings; ++round) {
            const double sampled = layoutMilliseconds(sample, font, sampleTimes);
            ratios.push_back(sampled / std::max(layoutMilliseconds(letters, font, letterTimes), 1e-6));
        }
        std::nth_element(ratios.begin(), ratios.begin() + samplings / 2, ratios.end());
        return ratios[samplings / 2] * static_cast<double>(letterTimes * sampleLength)
               / static_cast<double>(sampleTimes * count);
    }

    // How many times `text` is laid out to take sampleMilliseconds.
    static int timesToFill(const QString& text, const QFont& font)
    {
        layoutMilliseconds(text, font, 1);
        const double once = std::max(layoutMilliseconds(text, font, 1), 1e-3);
        return static_cast<int>(std::clamp(std::ceil(sampleMilliseconds / once), 1.0, 1000.0));
    }

    std::mutex mutex_;
    std::map<QString, double> costs_;
};

ClusterCosts clusterCosts;

// Code units of whole clusters a piece gathers before it is laid out.
constexpr qsizetype pieceCodeUnits = 32;

// Where the beginning of `text` whose clusters cost at most `budget` letters
// to lay out in `font` ends. The text is laid out piece by piece until it
// ends or the budget is spent; each cluster costs what laying out a cluster
// drawn as it is costs.
qsizetype affordableEnd(QStringView text, const QFont& font, double budget)
{
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    std::vector<qsizetype> ends; // of the clusters of the piece
    qsizetype start = 0;
    double spent = 0;
    for (qsizetype end = nextBoundary(clusters, text); end > start; end = nextBoundary(clusters, text)) {
        ends.push_back(end);
        if (end - start < pieceCodeUnits && end < text.size())
            continue;
        const QString piece = text.sliced(start, end - start).toString();
        QTextLayout layout(piece, font);
        layOutUnwrapped(layout);
        // Clusters drawn alike cost alike: each way of drawing is priced from
        // the clusters of the piece drawn so. A piece drawn in one font, with
        // no glyph missing, is drawn alike throughout.
        const QString whole = drawingOf(layout, 0, piece.size());
        const bool alike = layout.glyphRuns().size() == 1 && !whole.contains(missingGlyph);
        std::vector<QString> drawings;
        std::map<QString, QStringList> drawnSo;
        qsizetype from = start;
        for (const qsizetype clusterEnd : ends) {
            drawings.push_back(alike ? whole : drawingOf(layout, from - start, clusterEnd - from));
            drawnSo[drawings.back()].append(text.sliced(from, clusterEnd - from).toString());
            from = clusterEnd;
        }
        from = start;
        for (std::size_t at = 0; at < ends.size(); ++at) {
            spent += clusterCosts.costOf(drawings[at], drawnSo[drawings[at]], font);
            if (spent > budget)
                return from;
            from = ends[at];
        }
        start = end;
        ends.clear();
    }
    return text.size();
}

// The paragraphs last shown and where each was cut: a view asks for its text
// at every hover or change, and gets the same cut each time without laying
// the text out again.
class RecentParagraphs {
public:
    std::optional<QString> find(const QString& fontKey, QStringView text) const
    {
        const std::scoped_lock lock(mutex_);
        const auto found = std::find_if(shown_.begin(), shown_.end(), [&](const Shown& shown) {
            return shown.fontKey == fontKey && shown.text == text;
        });
        return found == shown_.end() ? std::nullopt : std::optional(found->bounded);
    }

    void add(const QString& fontKey, QStringView text, const QString& bounded)
    {
        const std::scoped_lock lock(mutex_);
        if (shown_.size() == kept)
            shown_.pop_front();
        shown_.push_back({fontKey, text.toString(), bounded});
    }

private:
    static constexpr std::size_t kept = 16;
    struct Shown {
        QString fontKey;
        QString text;
        QString bounded;
    };
    mutable std::mutex mutex_;
    std::deque<Shown> shown_;
};

RecentParagraphs recentParagraphs;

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
    bound = std::max<qsizetype>(bound, 0);
    return kept == KeptEnd::head ? cutAt(text, headCut(text, bound)) : tail(text, bound);
}

QString boundedParagraph(QStringView text)
{
    const std::optional<qsizetype> cut = headCut(text, paragraphTextBound);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return cutAt(text, cut);
    // What the code units keep is laid out.
    const QStringView within = text.first(cut.value_or(text.size()));
    const QFont font = QGuiApplication::font();
    const QString fontKey = font.key() + (cut ? QStringLiteral("/cut") : QString());
    if (std::optional<QString> known = recentParagraphs.find(fontKey, within))
        return *std::move(known);
    const qsizetype end = affordableEnd(within, font, paragraphCostFactor * static_cast<double>(paragraphTextBound));
    QString bounded = cutAt(within, end < within.size() ? std::optional(end) : cut);
    recentParagraphs.add(fontKey, within, bounded);
    return bounded;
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
