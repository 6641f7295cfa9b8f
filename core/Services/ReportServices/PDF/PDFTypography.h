#pragma once

#include "core/Services/ReportServices/PDF/PDFStyledText.h"
#include "core/Services/ReportServices/PDF/PDFTable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayoutLine PangoLayoutLine;
typedef struct _PangoRectangle PangoRectangle;

namespace quarn::pdf {

// The one type family of every document: Noto Sans, falling back to Noto Sans
// CJK, the other Noto Sans faces (Arabic, Hebrew, Devanagari, ...) and Noto Color
// Emoji. Fonts are chosen through a fontconfig configuration of our own that sees
// only those files, never the machine's other fonts or settings, so every machine
// lays out the same pages. Debian's Noto Sans has no semibold face, so semibold
// text is set in the bold.
inline constexpr std::string_view reportFontFamilies = "Noto Sans, Noto Sans CJK SC, Noto Color Emoji";

// The fontconfig configuration above, as its XML text.
std::string reportFontConfiguration();

// Appends `text` to `target` as pango and cairo take it: pango cuts a text off
// at its first ill-formed byte or NUL and cairo refuses the one and ends its
// text at the other, and cairo refuses a noncharacter too (U+FDD0 to U+FDEF,
// U+xFFFE and U+xFFFF), so each maximal ill-formed part of its UTF-8, each NUL
// and each noncharacter is written as U+FFFD.
void appendPDFText(std::string& target, std::string_view text);

// Where laying out a text can start: at one of its lines, in the direction of
// that line's paragraph (see Typesetter).
struct PieceStart {
    // The direction of the first paragraph laid out: its own when the line
    // starts it, otherwise that of the paragraph the line lies in.
    enum class Direction : unsigned char { automatic, leftToRight, rightToLeft };

    std::size_t line = 0;   // index of the line in the whole text
    std::size_t offset = 0; // its first byte in the text's runs, joined
    Direction direction = Direction::automatic;

    bool operator==(const PieceStart&) const = default;
};

// The vertical extent and the start of each line of a shaped text: all that
// breaking pages and shaping one page's part of it need, in 13 bytes a line.
class LineMetrics {
public:
    std::size_t lineCount() const { return edges_.size() / 2; }
    // Top and bottom of each line, from the top of the text.
    double lineTop(std::size_t line) const { return edges_[2 * line]; }
    double lineBottom(std::size_t line) const { return edges_[2 * line + 1]; }
    double height() const { return edges_.empty() ? 0 : edges_.back(); }
    // Height of the lines [first, last).
    double height(std::size_t first, std::size_t last) const
    {
        return first >= last ? 0 : lineBottom(last - 1) - lineTop(first);
    }
    // Where laying out starts to give the text from `line` on.
    PieceStart lineStart(std::size_t line) const
    {
        return {line, offsets_[line], directions_[line]};
    }
    // The first byte of `line` in the text; the text's length for lineCount().
    std::size_t lineOffset(std::size_t line) const { return line < offsets_.size() ? offsets_[line] : textLength_; }

private:
    friend class Typesetter;
    std::vector<float> edges_; // top and bottom of each line in turn
    std::vector<std::uint32_t> offsets_;
    std::vector<PieceStart::Direction> directions_;
    std::size_t textLength_ = 0;
};

// Text shaped by pango at 72 units per inch (1 unit = 1 point), wrapped to a
// width: all of a text's lines, or, laid out from one of its line starts, its
// lines [firstLine(), lineCount()).
class TextBlock {
public:
    // No lines.
    TextBlock() = default;
    std::size_t firstLine() const { return firstLine_; }
    // One past the block's last line.
    std::size_t lineCount() const { return firstLine_ + metrics_.lineCount(); }
    double height() const { return metrics_.height(); }

    // Draws the lines [first, last) with the top of line `first` at y. Emoji are
    // drawn as pictures over a searchable text layer (see PDFTypography.cpp).
    // Left-aligned lines start at x whatever their direction.
    void draw(cairo_t* context, double x, double y, std::size_t first, std::size_t last) const;

    // The glyphs of all lines.
    std::size_t glyphCount() const;

private:
    friend class Typesetter;
    // The first `lines` lines of a layout, from line `firstLine` of the text on,
    // the layout's origin at `top` in the block.
    struct Piece {
        std::shared_ptr<PangoLayout> layout;
        std::size_t firstLine = 0;
        std::size_t lines = 0;
        double top = 0;
    };
    explicit TextBlock(HorizontalAlignment alignment, std::size_t firstLine);
    // Where the line starts, from the block's left edge.
    double lineStart(PangoLayoutLine* line, const PangoRectangle& extents) const;

    HorizontalAlignment alignment_ = HorizontalAlignment::left;
    std::size_t firstLine_ = 0;
    std::vector<Piece> pieces_;
    LineMetrics metrics_; // of the block's lines, from its first
};

// Turns styled text into TextBlocks. Owns its own pango font map and contexts:
// one Typesetter, and the TextBlocks it made, serve one thread at a time.
//
// Pango's time to break one paragraph into lines grows with the square of its
// length, so a text longer than a piece is laid out a piece at a time: each
// piece starts at a line start and keeps only the lines that the rest of the
// text cannot change; the next one starts at the first line it did not keep.
// The line breaks are those pango gives the whole text at once, and those that
// cut a long run of marks (see longestMarkRun).
class Typesetter {
public:
    Typesetter();
    ~Typesetter();
    Typesetter(const Typesetter&) = delete;
    Typesetter& operator=(const Typesetter&) = delete;

    TextBlock typeset(const StyledText& text, double width, HorizontalAlignment alignment) const;
    // The part of the text from a line start that measure() gave for the same
    // width up to byte `end` (a later line start, or the text's end), as lines
    // numbered from `from.line`. Only those bytes are laid out, so a page shows
    // exactly the characters that breaking the pages gave it.
    TextBlock typeset(const StyledText& text, double width, HorizontalAlignment alignment, const PieceStart& from,
                      std::size_t end) const;
    // The heights and starts of the text's lines.
    LineMetrics measure(const StyledText& text, double width) const;

    // At most this many bytes of text are laid out at once, unless one line
    // holds more; a piece keeps only lines that start this many bytes before its end.
    static constexpr std::size_t pieceLength = 2048;
    static constexpr std::size_t pieceMargin = 512;
    // Shaping attaches each mark to the letter before it by walking back over
    // the marks between them, so one cluster of n marks takes time in the
    // square of n, and sets them in one stack that rises over the lines above
    // and off the page. A run of more marks than this (more than any script
    // writes on one letter) starts a new line before every longestMarkRun-th
    // mark, which a font shows on a dotted circle, as a mark without its letter.
    static constexpr std::size_t longestMarkRun = 8;

private:
    struct Prepared;
    Prepared prepare(const StyledText& text) const;
    // Lays out the prepared text's bytes [from.offset, end) piece by piece,
    // handing each piece's layout, its start and how many of its first lines to
    // keep to `take`, which owns the layout.
    void layOut(const Prepared& text, double width, HorizontalAlignment alignment, const PieceStart& from,
                std::size_t end, const std::function<void(PangoLayout*, const PieceStart&, std::size_t)>& take) const;
    // Adds the first `lines` lines of the piece's layout below the metrics'
    // lines; gives where the layout's origin lies in them.
    static double appendLines(LineMetrics& metrics, PangoLayout* layout, const PieceStart& start, std::size_t lines);
    PangoLayout* newLayout(const Prepared& text, std::size_t begin, std::size_t end, double width,
                           HorizontalAlignment alignment, PieceStart::Direction direction) const;
    // One description per font, made once: parsing the family list is not free.
    const PangoFontDescription* description(const Font& font) const;

    PangoFontMap* fontMap_;
    PangoContext* context_;           // each paragraph takes the direction of its first strong character
    PangoContext* leftToRight_;       // for pieces that start inside a paragraph of either direction
    PangoContext* rightToLeft_;
    mutable std::map<std::pair<int, double>, std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)>>
        descriptions_;
};

} // namespace quarn::pdf
