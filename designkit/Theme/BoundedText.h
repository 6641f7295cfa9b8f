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
// Clusters drawn as emoji pictures a tool tip or a word-wrapped label shows
// at most, more than a chat message holds. Qt lays out a picture that the
// colour emoji font draws some two hundred times as slowly as a letter (about
// 1.5 ms in a debug build), a tool tip lays its text out several times as it
// opens, and an alert about three times as often as a tool tip. Which font
// draws a lone emoji depends on the machine's fonts, so every picture counts,
// whichever font draws it: the bound is a matter of the text alone.
inline constexpr qsizetype shownPictureClusters = 48;
// Clusters of characters no installed font covers a tool tip or a
// word-wrapped label shows at most, a few lines of them: Qt searches every
// font for each such character as it lays it out.
inline constexpr qsizetype shownUncoveredClusters = 256;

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
// boundedText cuts it at paragraphTextBound code units, and cut earlier
// before the emoji picture past shownPictureClusters (a cluster holding a
// character of Emoji_Presentation, an Extended_Pictographic one followed by
// U+FE0F, a regional indicator or an Emoji_Modifier, or joining an
// Extended_Pictographic character to others with U+200D or a tag character
// U+E0020 to U+E007F; not a keycap of a digit, # or *), or before the cluster past shownUncoveredClusters that
// holds a drawn character no installed font has a glyph for (told from the
// fonts' coverage, read once). What is cut depends on the text and the
// installed fonts alone.
QString boundedParagraph(QStringView text);
// The same of UTF-8 text, of which only the part within reach is decoded.
QString boundedParagraph(std::string_view utf8);

// `text` quoted inside a paragraph's sentences as one line, such as a drive's
// name or a file's path, bounded on its own so that the sentences around it
// are shown whole: each line break (a line feed, a return, or a return and a
// line feed, U+000B, U+000C, U+0085, U+2028, U+2029, and the frame markers
// U+FDD0 and U+FDD1 at which a text document starts a paragraph) shown as a
// space, and from its kept end within lineTextBound code units,
// shownPictureClusters emoji pictures and shownUncoveredClusters clusters no
// installed font covers, cut as boundedParagraph cuts.
QString boundedQuote(QStringView text, KeptEnd kept);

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
