#pragma once

// The most of a costly text (testing/TextSamples.h) that a tool tip or a
// word-wrapped label shows, taken from the bound's figures and from what this
// machine's fonts draw, never from the bound itself, so that a view's test of
// cost fails once the bound is gone.

#include "designkit/Theme/BoundedText.h"
#include "testing/TextSamples.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>


namespace quarn::testing {

// Whether Qt draws every character of `text` from some font of this machine,
// with no missing glyph.
inline bool someFontDraws(const QString& text)
{
    QTextLayout layout(text, QGuiApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        if (run.glyphIndexes().contains(0))
            return false;
    }
    return true;
}

// What a paragraph shows at most of `costly` when it is cut before its code
// units run out: as many clusters as the bound on what it counts lets through
// and the mark of the cut. Nothing when it is shown whole, within the bound on
// code units.
inline std::optional<QString> cutShownOf(const CostlyText& costly)
{
    const QString cut(QChar(0x2026));
    switch (costly.counted) {
    case CostlyText::Counted::pictures:
        return costly.cluster.repeated(kit::shownPictureClusters) + cut;
    case CostlyText::Counted::undrawn:
        if (!someFontDraws(costly.cluster))
            return costly.cluster.repeated(kit::shownUncoveredClusters) + cut;
        break;
    case CostlyText::Counted::nothing:
        break;
    }
    EXPECT_LE(costly.text().size(), kit::paragraphTextBound) << costly.name << " is shown whole";
    return std::nullopt;
}

// What a paragraph shows at most of `costly`, cut or whole.
inline QString mostShownOf(const CostlyText& costly) { return cutShownOf(costly).value_or(costly.text()); }

// Plain letters, as many as the characters Qt shapes in one layout of what a
// paragraph shows at most of `costly`: a text that costs what letters cost,
// to set a view's work for `costly` beside.
inline QString lettersAsManyAsShownOf(const CostlyText& costly)
{
    return QString(mostShownOf(costly).toUcs4().size(), QLatin1Char('a'));
}

// The most characters a view may shape for `costly` where it shapes `letters`
// for lettersAsManyAsShownOf(costly). Pictures and boxes are not as wide as
// letters, so a view may wrap a cut text once more; laying out all the text
// the cut leaves out would shape many times more.
inline std::uint64_t mostShapedFor(const CostlyText& costly, std::uint64_t letters)
{
    return cutShownOf(costly) ? 2 * letters : letters;
}

} // namespace quarn::testing
