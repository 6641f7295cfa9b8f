/*
 * Turns a marked PDF report into one with contents pages, bookmarks and page labels, in two passes
 * that each open the report afresh. The first pass walks the named destinations and yields a
 * sorted list of titles with page indexes; the second renders that list as a small PDF of its own,
 * splices its pages in and writes the result. Page indexes refer to the report before anything is
 * inserted, so both passes need the same report. Failures inside either pass surface as TocError,
 * which the command-line entry point turns into a message and an exit code.
 */
#include "companions/tocsmith/TableOfContents.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Services/ReportServices/PDF/PDFDocument.h"
#include "core/Utils/AtomicFileWriter.h"
#include "core/Utils/TextExtraction/RegularFile.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFNumberTreeObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <sstream>
#include <tuple>

namespace fs = std::filesystem;

namespace quarn::tocsmith {

namespace {

// qpdf's output, streamed into a file that appears whole or not at all.
class AtomicFilePipeline final : public Pipeline {
public:
    // The null next pipeline makes this the end of qpdf's chain: bytes go to writer_ and nowhere
    // further.
    explicit AtomicFilePipeline(const fs::path& file) : Pipeline("tocsmith output", nullptr), writer_(file) {}
    void write(unsigned char const* data, size_t length) override
    {
        writer_.write(std::string_view(reinterpret_cast<const char*>(data), length));
    }
    // Finishing does not publish the file. That is left to commit(), which the caller reaches only
    // once the whole write has returned without throwing.
    void finish() override {}
    void commit() { writer_.commit(); }

private:
    AtomicFileWriter writer_;
};

const pdf::Font entryFont = pdf::Font::system(12);

// The contents pages as a PDF, in the report's page format and margins, numbered "i", "ii", …
std::string contentsPages(const std::vector<Section>& sections)
{
    pdf::Document contents(pdf::PageFormat::a4(), {0, 32, 24, 32});
    contents.pageNumbering = pdf::PageNumbering{};
    contents.pageNumbering->style = pdf::PageNumberStyle::lowercaseRoman;
    contents.info.title = "Table of Contents";
    contents.add(pdf::Container::headerLeft, pdf::StyledText(" ", pdf::Font::boldSystem(12), pdf::Color::white()));
    contents.add(pdf::Container::contentLeft,
                 pdf::StyledText("Table of Contents", pdf::Font::boldSystem(22), pdf::Color::black()));
    contents.addSpace(pdf::Container::contentLeft, 20);
    // Without sections the table is skipped, but the heading above has already been added, so
    // there is still a contents page to insert.
    if (!sections.empty()) {
        pdf::Table table(sections.size(), 2);
        table.setWidths({0.85, 0.15});
        auto style = std::make_shared<pdf::TableStyle>();
        style->contentStyle.borders.bottom = pdf::LineStyle::full(pdf::Color::gray(0.8), 0.5);
        // Alternating rows get the same style, so each row has the same thin grey rule below it.
        style->alternatingContentStyle = style->contentStyle;
        table.setStyle(style);
        for (std::size_t row = 0; row < sections.size(); ++row) {
            table.cell(row, 0).content = pdf::StyledText(sections[row].title, entryFont, pdf::Color::black());
            table.cell(row, 0).alignment = pdf::CellAlignment::left();
            // Indexes count from 0 and printed numbers from 1, so pageIndex 4 is listed as 5. The
            // inserted contents pages do not shift this number.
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
    // The outline root and its items are indirect objects because they refer to each other in
    // cycles (/Parent, /Prev, /Next), which direct objects cannot express.
    QPDFObjectHandle outlines = report.makeIndirectObject(QPDFObjectHandle::newDictionary());
    outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    std::vector<QPDFObjectHandle> items;
    for (const auto& section : sections) {
        QPDFObjectHandle item = report.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(section.title));
        item.replaceKey("/Parent", outlines);
        QPDFObjectHandle destination = QPDFObjectHandle::newArray();
        // at() checks the range: an index that does not belong to this report throws instead of
        // linking to a wrong page.
        destination.appendItem(pages.at(static_cast<std::size_t>(section.pageIndex)));
        // /Fit shows the whole page in the window, so the destination needs no coordinates.
        destination.appendItem(QPDFObjectHandle::newName("/Fit"));
        item.replaceKey("/Dest", destination);
        // Neighbours are linked both ways. The handles in `items` share the underlying objects, so
        // setting /Next here changes the item already placed in the document.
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
    // The items have no children, so the number of visible entries is simply the number of
    // sections.
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(items.size())));
    QPDFObjectHandle root = report.getRoot();
    // This replaces any outline the report already had; /PageMode then asks the viewer to open
    // with the bookmark panel showing.
    root.replaceKey("/Outlines", outlines);
    root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
}

// Page labels that a viewer shows: "1" for the cover, "i", "ii", … for the
// contents pages after it, and from there on the numbers the report prints, 2, 3, ….
void addPageLabels(QPDF& document, std::size_t contentsPageCount, std::size_t reportPageCount)
{
    const auto style = [](const char* numbering, long long firstNumber) {
        QPDFObjectHandle label = QPDFObjectHandle::newDictionary();
        label.replaceKey("/S", QPDFObjectHandle::newName(numbering));
        // /St defaults to 1 in a PDF, so it is written only for other first numbers.
        if (firstNumber != 1)
            label.replaceKey("/St", QPDFObjectHandle::newInteger(firstNumber));
        return label;
    };
    // Each key is the index of the page where a numbering range starts, and the range runs until
    // the next key. With 2 contents pages the keys are 0, 1 and 3, giving the labels 1, i, ii, 2,
    // 3 and so on.
    auto labels = QPDFNumberTreeObjectHelper::newEmpty(document);
    labels.insert(0, style("/D", 1));
    labels.insert(1, style("/r", 1));
    // A report with only its first page has nothing after the contents pages, so a third range
    // would start beyond the last page.
    if (reportPageCount > 1)
        labels.insert(static_cast<long long>(1 + contentsPageCount), style("/D", 2));
    document.getRoot().replaceKey("/PageLabels", labels.getObjectHandle());
}

// Reads the report into `document`. Only a regular file is opened, and the
// open never waits: a named pipe would keep the tool waiting for ever, and a
// device such as /dev/zero would never end.
void readReport(QPDF& document, const fs::path& report)
{
    std::error_code failure;
    std::optional<RegularFile> file = RegularFile::open(report, RegularFile::Links::follow, failure);
    std::FILE* stream = file ? ::fdopen(file->descriptor(), "rb") : nullptr;
    // `failure` is set when opening failed; if it is clear, fdopen failed and errno holds the
    // reason.
    if (!stream)
        throw TocError("cannot read the report " + report.string() + ": "
                       + (failure ? failure : std::error_code(errno, std::generic_category())).message());
    // Released only after fdopen succeeded; until then `file` still owns the descriptor. Keeping
    // it longer would leave two owners closing the same descriptor.
    file->release(); // the stream owns the descriptor now
    // The path serves only as a name in qpdf's messages here; the bytes come from the stream,
    // which qpdf closes.
    document.processFile(report.string().c_str(), stream, /*close_file=*/true);
}

// The page a destination goes to, as an array or as a dictionary with a /D array.
std::optional<int> destinationPage(QPDF& document, QPDFObjectHandle destination)
{
    if (destination.isDictionary())
        destination = destination.getKey("/D");
    // A dictionary without /D gives a null object, which is turned away here as well.
    if (!destination.isArray() || destination.getArrayNItems() < 1)
        return std::nullopt;
    QPDFObjectHandle page = destination.getArrayItem(0);
    if (!page.isPageObject())
        return std::nullopt;
    return document.findPage(page);
}

} // namespace

std::vector<Section> findSections(const fs::path& report, std::ostream& log)
{
    // `number` is needed only to order marks on the same page and is dropped from the result.
    struct Found {
        int pageIndex;
        std::size_t number;
        std::string title;
    };
    std::vector<Found> found;
    try {
        QPDF document;
        readReport(document, report);
        QPDFObjectHandle names = document.getRoot().getKey("/Names");
        // A report without a /Names dictionary or a /Dests tree is not an error: it yields an
        // empty list.
        QPDFObjectHandle destinations = names.isDictionary() ? names.getKey("/Dests") : QPDFObjectHandle::newNull();
        if (destinations.isDictionary()) {
            for (const auto& [name, destination] : QPDFNameTreeObjectHelper(destinations, document)) {
                // Destinations whose names are not section marks, and marks that lead to no page,
                // are skipped silently.
                const auto mark = pdf::sectionMark(name);
                const auto page = mark ? destinationPage(document, destination) : std::nullopt;
                if (page)
                    found.push_back({*page, mark->number, mark->title});
            }
        }
    } catch (const TocError&) {
        throw;
    } catch (const std::exception& error) {
        throw TocError("cannot read the report " + report.string() + ": " + error.what());
    }
    // The name tree is ordered by name, not by page. Pairs of page and number such as (4, 3), (1,
    // 1), (4, 2) become (1, 1), (4, 2), (4, 3).
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.pageIndex, a.number) < std::tie(b.pageIndex, b.number);
    });

    std::vector<Section> sections;
    for (auto& section : found) {
        std::string title = trimmed(section.title);
        if (title.empty()) {
            title = untitledSection;
            log << "tocsmith: the section on page " << section.pageIndex + 1 << " has no title; it is listed as \""
                << untitledSection << "\"\n";
        }
        sections.push_back({std::move(title), section.pageIndex});
    }
    return sections;
}

void writeWithContents(const fs::path& report, const fs::path& output, const std::vector<Section>& sections,
                       std::ostream& log)
{
    try {
        QPDF document;
        readReport(document, report);
        const std::string contentsData = contentsPages(sections);
        // qpdf reads from the buffer without copying it, and pages copied to another document may
        // still draw on their source. Both `contentsData` and `contents` must therefore live until
        // the writer is done.
        QPDF contents;
        contents.processMemoryFile("contents", contentsData.data(), contentsData.size());

        QPDFPageDocumentHelper documentPages(document);
        // The page handles are collected before the insertion, so a section's pageIndex still
        // finds its page afterwards: with 2 contents pages, index 4 is the page that ends up at
        // index 6.
        std::vector<QPDFObjectHandle> reportPages;
        for (auto& page : documentPages.getAllPages())
            reportPages.push_back(page.getObjectHandle());
        // front() below needs at least one page.
        if (reportPages.empty())
            throw TocError("the report has no pages");

        // Each contents page goes right after the first page, the last one first.
        auto contentsPages = QPDFPageDocumentHelper(contents).getAllPages();
        const QPDFPageObjectHelper firstPage(reportPages.front());
        // Every insertion lands directly behind the first page and pushes earlier ones back:
        // inserting ii and then i gives 1, i, ii, 2.
        for (auto page = contentsPages.rbegin(); page != contentsPages.rend(); ++page)
            documentPages.addPageAt(*page, false, firstPage);
        addBookmarks(document, sections, reportPages);
        addPageLabels(document, contentsPages.size(), reportPages.size());
        log << "tocsmith: " << contentsPages.size() << " contents page(s) after page 1, labelled i, ii, …; "
            << sections.size() << " bookmark(s)\n";

        AtomicFilePipeline result(output);
        QPDFWriter writer(document);
        writer.setOutputPipeline(&result);
        writer.write();
        // An exception anywhere above skips this call, so an incomplete result is never committed.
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
        // An option in last place has no value and falls through to the usage error. The value is
        // taken as it stands, even if it looks like an option, and a repeated option overrides the
        // earlier one.
        if ((argument == "-i" || argument == "-o") && index + 1 < arguments.size())
            (argument == "-i" ? input : output) = fs::path(arguments[++index]);
        else if (argument == "-v")
            verbose = true;
        else {
            // Clearing the input makes the check below fail even when both paths were already
            // given, so there is a single place that reports wrong usage.
            input.reset();
            break;
        }
    }
    if (!input || !output || input->empty() || output->empty()) {
        err << "usage: tocsmith -i <report.pdf> -o <output.pdf> [-v]\n";
        return 2;
    }
    // Without -v the steps are logged into a stream that nobody reads, which spares the callees a
    // check. The notes on untitled sections vanish with them; errors still go to `err`.
    std::ostringstream quiet;
    std::ostream& log = verbose ? out : quiet;
    try {
        log << "tocsmith: reading " << input->string() << "\n";
        const auto sections = findSections(*input, log);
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
