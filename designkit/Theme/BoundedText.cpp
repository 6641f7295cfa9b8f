#include "designkit/Theme/BoundedText.h"

#include <QFontMetrics>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace quarn::kit {

namespace {

const QChar ellipsis(0x2026);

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

QString head(QStringView text, qsizetype bound)
{
    // Boundaries up to the bound depend on the characters up to it and the one after.
    const QStringView window = text.first(std::min(text.size(), bound + 1));
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, window.data(), window.size());
    const auto cutAt = [&](qsizetype at) -> QString { return text.first(at).toString() + ellipsis; };
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end > start; end = clusters.toNextBoundary()) {
        if (const qsizetype cut = longClusterCut(window, start, end); cut >= 0)
            return cutAt(cut <= bound ? cut : start);
        if (end > bound)
            return cutAt(start);
        start = end;
    }
    return text.toString();
}

QString tail(QStringView text, qsizetype bound)
{
    const qsizetype from = std::max<qsizetype>(0, text.size() - bound - 1);
    const QStringView window = text.sliced(from);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, window.data(), window.size());
    clusters.toEnd();
    const auto startAt = [&](qsizetype at) -> QString { return ellipsis + window.sliced(at).toString(); };
    qsizetype end = window.size();
    for (qsizetype start = clusters.toPreviousBoundary(); start >= 0 && start < end;
         start = clusters.toPreviousBoundary()) {
        if (longClusterCut(window, start, end) >= 0 || from + start < text.size() - bound)
            return startAt(end);
        end = start;
    }
    return text.toString();
}

} // namespace

QString boundedText(QStringView text, qsizetype bound, KeptEnd kept)
{
    bound = std::max<qsizetype>(bound, 0);
    return kept == KeptEnd::head ? head(text, bound) : tail(text, bound);
}

QString boundedText(std::string_view utf8, qsizetype bound, KeptEnd kept)
{
    const std::string_view within = utf8Within(utf8, bound, kept);
    return boundedText(QString::fromUtf8(within.data(), static_cast<qsizetype>(within.size())), bound, kept);
}

std::string_view utf8Within(std::string_view utf8, qsizetype bound, KeptEnd kept)
{
    // A code unit takes at most three bytes (four for two units); the few
    // bytes over cover a character cut at the far end of the part.
    const std::size_t reach = 3 * static_cast<std::size_t>(std::max<qsizetype>(bound, 0) + 1) + 3;
    if (utf8.size() <= reach)
        return utf8;
    if (kept == KeptEnd::head)
        return utf8.substr(0, reach);
    std::string_view part = utf8.substr(utf8.size() - reach);
    // Start at a character's first byte, not inside one.
    for (int skipped = 0; skipped < 3 && !part.empty() && (static_cast<unsigned char>(part.front()) & 0xC0) == 0x80;
         ++skipped)
        part.remove_prefix(1);
    return part;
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
