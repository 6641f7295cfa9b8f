#pragma once

#include "core/Services/ReportServices/PDF/PDFStyledText.h"
#include "core/Services/ReportServices/PDF/PDFTable.h"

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
std::string_view reportFontConfiguration();

// Appends `text` to `target` as pango and cairo take it: pango cuts a text off
// at its first ill-formed byte or NUL and cairo refuses the one and ends its
// text at the other, so each maximal ill-formed part of its UTF-8, and each NUL,
// is written as U+FFFD.
void appendPDFText(std::string& target, std::string_view text);

// The vertical extent of each line of a shaped text: all that breaking pages
// needs of it, kept in a few bytes a line.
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

private:
    friend class TextBlock;
    std::vector<float> edges_; // top and bottom of each line in turn
};

// Text shaped by pango at 72 units per inch (1 unit = 1 point), wrapped to a width.
class TextBlock {
public:
    const LineMetrics& metrics() const { return metrics_; }
    double height() const { return metrics_.height(); }
    std::size_t lineCount() const { return metrics_.lineCount(); }
    double height(std::size_t first, std::size_t last) const { return metrics_.height(first, last); }

    // Draws the lines [first, last) with the top of line `first` at y. Emoji are
    // drawn as pictures over a searchable text layer (see PDFTypography.cpp).
    // Left-aligned lines start at x whatever their direction.
    void draw(cairo_t* context, double x, double y, std::size_t first, std::size_t last) const;

    // The glyphs of all lines.
    std::size_t glyphCount() const;

private:
    friend class Typesetter;
    TextBlock(PangoLayout* layout, HorizontalAlignment alignment);
    // Where the line starts, from the block's left edge.
    double lineStart(PangoLayoutLine* line, const PangoRectangle& extents) const;

    std::shared_ptr<PangoLayout> layout_;
    HorizontalAlignment alignment_;
    LineMetrics metrics_;
};

// Turns styled text into TextBlocks. Owns its own pango font map and context:
// one Typesetter, and the TextBlocks it made, serve one thread at a time.
class Typesetter {
public:
    Typesetter();
    ~Typesetter();
    Typesetter(const Typesetter&) = delete;
    Typesetter& operator=(const Typesetter&) = delete;

    TextBlock typeset(const StyledText& text, double width, HorizontalAlignment alignment) const;

private:
    // One description per font, made once: parsing the family list is not free.
    const PangoFontDescription* description(const Font& font) const;

    PangoFontMap* fontMap_;
    PangoContext* context_;
    mutable std::map<std::pair<int, double>, std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)>>
        descriptions_;
};

} // namespace quarn::pdf
