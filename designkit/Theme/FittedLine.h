#pragma once

// A line of text from a log, a file or a tool drawn on one row: only as much
// of it as the row shows is laid out, found by laying out a beginning grown
// until it passes the row's width, so a line of thousands of emoji costs what
// a row of them costs.

#include <QString>

#include <string_view>

class QFont;

namespace quarn::kit {

// The beginning of the UTF-8 `line` drawn in `font` within `width` pixels: the
// whole line where it fits, else its longest beginning that ends on a grapheme
// boundary and fits with "…" after it. Like boundedText, it keeps at most
// lineTextBound code units and cuts a cluster of more than longestShownCluster
// code points.
QString fittedLine(std::string_view line, const QFont& font, int width);

} // namespace quarn::kit
