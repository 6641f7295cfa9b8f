#pragma once

// Text from evidence, files or tools can be of any length and can hold a
// grapheme cluster of thousands of combining marks; shaping it whole at every
// paint freezes the window. Views shape and measure a bounded part of such a
// text instead, enough to fill the line they draw it on; the text itself is
// kept whole wherever it is copied, exported or reported.

#include <QString>
#include <QStringView>

#include <string_view>

class QFontMetrics;
class QTextLayout;

namespace quarn::kit {

// The end of a text a view keeps in sight when the text is cut.
enum class KeptEnd {
    head, // the beginning, for text cut at its end
    tail, // the end, for a path cut at its beginning
};

// No cluster is drawn with more code points than this; the marks stacked past
// them add nothing one can see.
inline constexpr qsizetype longestShownCluster = 32;
// UTF-16 code units that fill one line at the widest a view draws it.
inline constexpr qsizetype lineTextBound = 1024;
// UTF-16 code units a tool tip or a word-wrapped label shows at most.
inline constexpr qsizetype paragraphTextBound = 4096;
// Laying out what a paragraph shows may cost what laying out this many
// paragraphs of paragraphTextBound letters costs: ordinary text in any
// script, a sentence with emoji through it included, costs well below it;
// hundreds of emoji sequences, or characters for which Qt searches every
// installed font, pass it within a line or two.
inline constexpr int paragraphCostFactor = 2;

// At most `bound` UTF-16 code units of `text` from its kept end, cut at the
// grapheme boundary of the whole text nearest that end (found from the
// characters near the cut, and for regional indicators from the count of
// their run); a cluster of more than longestShownCluster code points is cut
// after them and the text ends there (for the tail, it starts after the last
// such cluster). A cut is marked with "…" where the text goes on; a text
// within the bound is returned whole.
QString boundedText(QStringView text, qsizetype bound, KeptEnd kept = KeptEnd::head);
// The same of UTF-8 text, of which only the part within reach is decoded.
QString boundedText(std::string_view utf8, qsizetype bound, KeptEnd kept = KeptEnd::head);

// `text` bounded for a tool tip or a word-wrapped label: its beginning, cut as
// boundedText cuts it at paragraphTextBound code units, and cut earlier at a
// grapheme boundary where laying it out would cost more than laying out
// paragraphCostFactor times paragraphTextBound letters. What a cluster costs
// is judged by how Qt draws it, not by its characters: the text is laid out
// in the application's font piece by piece until it ends or the cost is
// spent, and each cluster costs what laying out clusters drawn as it is (in
// the same fonts, or with a glyph no installed font has) costs against
// letters, measured once in the process for each way of drawing and kept; a
// cluster drawn from a colour font costs a fixed several hundred letters.
// The cuts of the texts last asked for are kept too, so a view that asks
// again is answered at once. Without a QGuiApplication, nothing can be laid
// out and the text is cut at paragraphTextBound code units only.
QString boundedParagraph(QStringView text);
// The same of UTF-8 text, of which only the part within reach is decoded.
QString boundedParagraph(std::string_view utf8);

// The bytes of `utf8` from its kept end that decide what boundedText shows of
// it: more than `bound` code units when the whole holds more, and the
// characters next to the cut that decide its boundary. This is what a
// transformation of the text that never turns fewer than three bytes into
// less than one code unit needs to see before boundedText.
std::string_view utf8Within(std::string_view utf8, qsizetype bound, KeptEnd kept = KeptEnd::head);

// Lays `layout` out on one line that breaks only where Qt forces it, as a
// view measures a text it draws unwrapped.
void layOutUnwrapped(QTextLayout& layout);

// Code units enough to fill `width` pixels in the font of `metrics`, at the
// width of its narrowest common characters.
qsizetype lineBound(const QFontMetrics& metrics, int width);

// `text` bounded to fill a line of `width` pixels in the font of `metrics`.
QString boundedLine(QStringView text, const QFontMetrics& metrics, int width, KeptEnd kept = KeptEnd::head);

} // namespace quarn::kit
