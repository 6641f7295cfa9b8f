#include "designkit/Theme/FittedLine.h"

#include "designkit/Theme/BoundedText.h"

#include <QFont>
#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace quarn::kit {

namespace {

const QChar ellipsis(0x2026);

// The longest beginning of the laid-out `text`, which does not fit `width`,
// that fits with "…" after it; only "…" when none does. The layout tells
// where along the line the width runs out, as a guess: a beginning of text
// in both directions, or of letters kerned with the ones after them, is as
// wide as it measures, so the guess is checked and searched from.
QString cutToFit(const QTextLayout& layout, const QFontMetrics& metrics, int width)
{
    const QString& text = layout.text();
    std::vector<qsizetype> ends; // of each cluster
    for (qsizetype at = layout.nextCursorPosition(0); !ends.empty() ? at > ends.back() : at > 0;
         at = layout.nextCursorPosition(at))
        ends.push_back(at);
    const auto fits = [&](std::size_t cluster) {
        return metrics.horizontalAdvance(text.first(ends[cluster]) + ellipsis) <= width;
    };
    const QTextLine line = layout.lineAt(0);
    const int room = width - metrics.horizontalAdvance(ellipsis);
    const auto guess = std::partition_point(ends.begin(), ends.end(), [&](qsizetype end) {
        return line.cursorToX(static_cast<int>(end)) <= room;
    });
    // The beginning up to the end of cluster `low` is known to fit (-1: none
    // is), the one up to the end of cluster `high` known not to: the whole
    // text does not.
    std::ptrdiff_t low = -1;
    std::ptrdiff_t high = static_cast<std::ptrdiff_t>(ends.size()) - 1;
    if (const std::ptrdiff_t g = guess - ends.begin() - 1; g >= 0 && g < high) {
        if (fits(static_cast<std::size_t>(g))) {
            low = g;
            if (!fits(static_cast<std::size_t>(g + 1)))
                high = g + 1;
        } else {
            high = g;
        }
    }
    while (high - low > 1) {
        const std::ptrdiff_t middle = low + (high - low) / 2;
        (fits(static_cast<std::size_t>(middle)) ? low : high) = middle;
    }
    return (low < 0 ? QString() : text.first(ends[static_cast<std::size_t>(low)])) + ellipsis;
}

} // namespace

QString fittedLine(std::string_view line, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    // A beginning of about a row's narrowest characters, doubled while it
    // fits and the line goes on.
    for (qsizetype bound = std::min(lineBound(metrics, width), lineTextBound);; bound = std::min(2 * bound, lineTextBound)) {
        const std::string_view within = utf8Within(line, bound);
        const QString part = QString::fromUtf8(within.data(), static_cast<qsizetype>(within.size()));
        QTextLayout layout(boundedText(part, bound), font);
        layOutUnwrapped(layout);
        if (layout.lineAt(0).naturalTextWidth() > width)
            return cutToFit(layout, metrics, width);
        const bool whole = within.size() == line.size() && layout.text().size() == part.size();
        if (whole || bound == lineTextBound)
            return layout.text();
    }
}

} // namespace quarn::kit
