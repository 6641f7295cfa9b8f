#pragma once

#include "core/Services/ReportServices/PDF/PDFImage.h"
#include "core/Services/ReportServices/PDF/PDFStyledText.h"
#include "core/Services/ReportServices/PDF/PDFTable.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

typedef struct _cairo cairo_t;

namespace quarn::pdf {

class DocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct PageFormat {
    Size size;
    static constexpr PageFormat a4() { return {{595.2756, 841.8898}}; } // 210 mm × 297 mm
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
};

// Where an item goes: header and footer slots repeat on every page; the three
// content slots share the one flow that runs down the pages.
enum class Container {
    headerLeft, headerCenter, headerRight,
    contentLeft, contentCenter, contentRight,
    footerLeft, footerCenter, footerRight,
};

struct DocumentInfo {
    std::string title;
    std::string author;
    std::string subject;
    std::vector<std::string> keywords;
};

enum class ImageSizeFit { width, height, widthHeight };

struct ImageItem {
    Image image;
    std::optional<std::string> caption; // plain text below the picture
    std::optional<Size> size;           // the picture's pixel size in points when absent
    ImageSizeFit sizeFit = ImageSizeFit::widthHeight;
    // Pictures are never re-encoded (a JPEG is embedded as it is, a PNG losslessly
    // compressed), so a lower quality or switching compression off changes nothing.
    double quality = 0.85;
    double cornerRadius = 0;
    bool compress = true;
};

enum class PageNumberStyle {
    pageOfPages,     // "<page> - <pages>"
    lowercaseRoman,  // "i", "ii", "iii", … for pages before the numbered ones
};

// The page number text of a slot, on every page.
struct PageNumbering {
    Container container = Container::footerCenter;
    Font font = Font::system(10);
    Color color = Color::black();
    PageNumberStyle style = PageNumberStyle::pageOfPages;
};

// A section of the document as a named destination in the file, where the
// table-of-contents tool finds it. cairo writes the name without escaping, so
// the title goes into it percent-encoded: "section-<n>:<title>".
struct SectionMark {
    std::size_t number = 0; // unique in the document
    std::string title;
};
std::string destinationName(const SectionMark& mark);
std::optional<SectionMark> sectionMark(std::string_view destinationName);

// A document built by adding items to its slots, then laid out and written in
// two passes: the first breaks the content into pages, so the second, which
// draws, knows the page count for "N - M".
class Document {
public:
    struct Space { double points; };
    struct HorizontalLine { LineStyle style; };
    struct PageBreak {};
    struct Section { std::string title; };
    using Item = std::variant<StyledText, Space, HorizontalLine, ImageItem, Table, PageBreak, Section>;
    struct Entry {
        Container container;
        Item item;
    };

    explicit Document(PageFormat format = PageFormat::a4(), EdgeInsets margins = {});

    const PageFormat& format() const { return format_; }
    const EdgeInsets& margins() const { return margins_; }
    void setMargins(EdgeInsets margins) { margins_ = margins; }
    DocumentInfo info;
    std::optional<PageNumbering> pageNumbering;

    // Header and footer slots take text, space and lines; the content slots take anything.
    void add(Container container, StyledText text);
    void addSpace(Container container, double points);
    void addLine(Container container, LineStyle style);
    void addImage(Container container, ImageItem image);
    void addTable(Container container, Table table);
    void createNewPage();
    // Marks where a section titled `title` starts: the place the content has reached.
    void markSection(std::string title);

    const std::vector<Entry>& entries() const { return entries_; }

    // Lays out and writes the PDF and returns its page count. The file appears
    // whole or not at all: it is written beside its final path and renamed into
    // place. Throws DocumentError when the document cannot be drawn (nothing is
    // written then), std::filesystem::filesystem_error when the file cannot be
    // written.
    // Text is shaped on as many threads as the process has processors.
    std::size_t write(const std::filesystem::path& file) const;
    // The PDF's bytes, for a small document that is handed on in memory.
    std::string data() const;

    // The page count the document lays out to.
    std::size_t pageCount() const;

private:
    void append(Container container, Item item);
    std::size_t render(const std::function<void(std::string_view)>& sink) const;

    PageFormat format_;
    EdgeInsets margins_;
    std::vector<Entry> entries_;
    // Called with the drawing context after each page is drawn: the tests' way
    // to make drawing fail, which no content does.
    friend struct DocumentTestAccess;
    std::function<void(cairo_t*)> pageDrawn_;
};

} // namespace quarn::pdf
