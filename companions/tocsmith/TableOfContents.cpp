#include "companions/tocsmith/TableOfContents.h"

#include "core/Services/ReportServices/PDF/PDFDocument.h"
#include "core/Utils/AtomicFileWriter.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace quarn::tocsmith {

namespace {

constexpr double sizeTolerance = 0.5;

std::string utf8(const poppler::ustring& text)
{
    const auto bytes = text.to_utf8();
    return {bytes.begin(), bytes.end()};
}

// The text on one line: line breaks become blanks, the marks that poppler adds
// around right-to-left runs are dropped, and the ends are trimmed.
std::string singleLine(const std::string& text)
{
    static const std::vector<std::string> directionMarks{"\u202A", "\u202B", "\u202C", "\u202D", "\u202E",
                                                         "\u2066", "\u2067", "\u2068", "\u2069"};
    std::string line;
    for (std::size_t at = 0; at < text.size();) {
        const auto mark = std::find_if(directionMarks.begin(), directionMarks.end(),
                                       [&](const std::string& candidate) { return text.compare(at, candidate.size(), candidate) == 0; });
        if (mark != directionMarks.end()) {
            at += mark->size();
            continue;
        }
        const char c = text[at++];
        if (c == '\n' || c == '\r' || c == '\f')
            line += line.empty() || line.back() == ' ' ? "" : " ";
        else
            line += c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// The words of a page in reading order, top to bottom.
std::vector<poppler::text_box> wordsOf(const poppler::page& page)
{
    auto words = page.text_list(poppler::page::text_list_include_font);
    std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) {
        const double lineA = std::round(a.bbox().y() * 2);
        const double lineB = std::round(b.bbox().y() * 2);
        return lineA != lineB ? lineA < lineB : a.bbox().x() < b.bbox().x();
    });
    return words;
}

// qpdf's output, streamed into a file that appears whole or not at all.
class AtomicFilePipeline final : public Pipeline {
public:
    explicit AtomicFilePipeline(const fs::path& file) : Pipeline("tocsmith output", nullptr), writer_(file) {}
    void write(unsigned char const* data, size_t length) override
    {
        writer_.write(std::string_view(reinterpret_cast<const char*>(data), length));
    }
    void finish() override {}
    void commit() { writer_.commit(); }

private:
    AtomicFileWriter writer_;
};

const pdf::Font entryFont = pdf::Font::system(12);

// The contents pages as a PDF, in the report's page format and margins, without page numbers.
std::string contentsPages(const std::vector<Section>& sections)
{
    pdf::Document contents(pdf::PageFormat::a4(), {0, 32, 24, 32});
    contents.info.title = "Table of Contents";
    contents.add(pdf::Container::headerLeft, pdf::StyledText(" ", pdf::Font::boldSystem(12), pdf::Color::white()));
    contents.add(pdf::Container::contentLeft,
                 pdf::StyledText("Table of Contents", pdf::Font::boldSystem(22), pdf::Color::black()));
    contents.addSpace(pdf::Container::contentLeft, 20);
    if (!sections.empty()) {
        pdf::Table table(sections.size(), 2);
        table.setWidths({0.85, 0.15});
        auto style = std::make_shared<pdf::TableStyle>();
        style->contentStyle.borders.bottom = pdf::LineStyle::full(pdf::Color::gray(0.8), 0.5);
        style->alternatingContentStyle = style->contentStyle;
        table.setStyle(style);
        for (std::size_t row = 0; row < sections.size(); ++row) {
            table.cell(row, 0).content = pdf::StyledText(sections[row].title, entryFont, pdf::Color::black());
            table.cell(row, 0).alignment = pdf::CellAlignment::left();
            table.cell(row, 1).content =
                pdf::StyledText(std::to_string(sections[row].pageIndex + 1), entryFont, pdf::Color::black());
            table.cell(row, 1).alignment = pdf::CellAlignment::right();
        }
        contents.addTable(pdf::Container::contentLeft, table);
    }
    return contents.data();
}

// One outline item per section, each going to the top of its page.
void addBookmarks(QPDF& report, const std::vector<Section>& sections, const std::vector<QPDFObjectHandle>& pages)
{
    QPDFObjectHandle outlines = report.makeIndirectObject(QPDFObjectHandle::newDictionary());
    outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    std::vector<QPDFObjectHandle> items;
    for (const auto& section : sections) {
        QPDFObjectHandle item = report.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(section.title));
        item.replaceKey("/Parent", outlines);
        QPDFObjectHandle destination = QPDFObjectHandle::newArray();
        destination.appendItem(pages.at(static_cast<std::size_t>(section.pageIndex)));
        destination.appendItem(QPDFObjectHandle::newName("/Fit"));
        item.replaceKey("/Dest", destination);
        if (!items.empty()) {
            item.replaceKey("/Prev", items.back());
            items.back().replaceKey("/Next", item);
        }
        items.push_back(item);
    }
    if (!items.empty()) {
        outlines.replaceKey("/First", items.front());
        outlines.replaceKey("/Last", items.back());
    }
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(items.size())));
    QPDFObjectHandle root = report.getRoot();
    root.replaceKey("/Outlines", outlines);
    root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
}

} // namespace

std::vector<Section> findSections(const fs::path& report)
{
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(report.string()));
    if (!document || document->is_locked())
        throw TocError("cannot read the report " + report.string());

    const int pageCount = document->pages();
    std::vector<std::vector<poppler::text_box>> words;
    double headingSize = 0;
    for (int index = 0; index < pageCount; ++index) {
        std::unique_ptr<poppler::page> page(document->create_page(index));
        words.push_back(page ? wordsOf(*page) : std::vector<poppler::text_box>{});
        for (const auto& word : words.back())
            headingSize = std::max(headingSize, word.get_font_size());
    }

    std::vector<Section> sections;
    for (int index = 1; index < pageCount; ++index) {
        // The heading: the words at the top of the page in the heading size; its
        // text is read back from their area, so poppler puts mixed scripts in order.
        std::optional<poppler::rectf> area;
        for (const auto& word : words[static_cast<std::size_t>(index)]) {
            if (std::abs(word.get_font_size() - headingSize) > sizeTolerance)
                break;
            const auto box = word.bbox();
            if (!area) {
                area = box;
                continue;
            }
            const double left = std::min(area->left(), box.left());
            const double top = std::min(area->top(), box.top());
            const double right = std::max(area->right(), box.right());
            const double bottom = std::max(area->bottom(), box.bottom());
            area = poppler::rectf(left, top, right - left, bottom - top);
        }
        if (!area)
            continue;
        std::unique_ptr<poppler::page> page(document->create_page(index));
        const poppler::rectf padded(area->x() - 1, area->y() - 1, area->width() + 2, area->height() + 2);
        const std::string title = singleLine(utf8(page->text(padded)));
        if (!title.empty())
            sections.push_back({title, index});
    }
    return sections;
}

void writeWithContents(const fs::path& report, const fs::path& output, const std::vector<Section>& sections,
                       std::ostream& log)
{
    try {
        QPDF document;
        document.processFile(report.string().c_str());
        const std::string contentsData = contentsPages(sections);
        QPDF contents;
        contents.processMemoryFile("contents", contentsData.data(), contentsData.size());

        QPDFPageDocumentHelper documentPages(document);
        std::vector<QPDFObjectHandle> reportPages;
        for (auto& page : documentPages.getAllPages())
            reportPages.push_back(page.getObjectHandle());
        if (reportPages.empty())
            throw TocError("the report has no pages");

        // Each contents page goes right after the first page, the last one first.
        auto contentsPages = QPDFPageDocumentHelper(contents).getAllPages();
        const QPDFPageObjectHelper firstPage(reportPages.front());
        for (auto page = contentsPages.rbegin(); page != contentsPages.rend(); ++page)
            documentPages.addPageAt(*page, false, firstPage);
        addBookmarks(document, sections, reportPages);
        log << "tocsmith: " << contentsPages.size() << " contents page(s) after page 1, " << sections.size()
            << " bookmark(s)\n";

        AtomicFilePipeline result(output);
        QPDFWriter writer(document);
        writer.setOutputPipeline(&result);
        writer.write();
        result.commit();
    } catch (const TocError&) {
        throw;
    } catch (const std::exception& error) {
        throw TocError(error.what());
    }
}

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    std::optional<fs::path> input;
    std::optional<fs::path> output;
    bool verbose = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const auto& argument = arguments[index];
        if ((argument == "-i" || argument == "-o") && index + 1 < arguments.size())
            (argument == "-i" ? input : output) = fs::path(arguments[++index]);
        else if (argument == "-v")
            verbose = true;
        else {
            input.reset();
            break;
        }
    }
    if (!input || !output || input->empty() || output->empty()) {
        err << "usage: tocsmith -i <report.pdf> -o <output.pdf> [-v]\n";
        return 2;
    }
    std::ostringstream quiet;
    std::ostream& log = verbose ? out : quiet;
    try {
        log << "tocsmith: reading " << input->string() << "\n";
        const auto sections = findSections(*input);
        for (const auto& section : sections)
            log << "tocsmith: section \"" << section.title << "\" on page " << section.pageIndex + 1 << "\n";
        writeWithContents(*input, *output, sections, log);
        log << "tocsmith: wrote " << output->string() << "\n";
        return 0;
    } catch (const std::exception& error) {
        err << "tocsmith: " << error.what() << "\n";
        return 1;
    }
}

} // namespace quarn::tocsmith
