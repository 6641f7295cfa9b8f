#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Reads what a PDF shows through poppler-utils (pdfinfo, pdftotext, pdffonts,
// pdfimages, pdftoppm), checks its structure with qpdf, and makes small
// pictures for the tests.
namespace quarn::testing::pdf {

struct ToolResult {
    std::string output;
    int exitStatus = 0;
};

// Runs a program with an argument vector and returns its standard output and status.
ToolResult run(const std::string& program, const std::vector<std::string>& arguments);

// What `qpdf --check` finds in a PDF, through libqpdf: its exit status (0 for a
// clean file, 3 with warnings, 2 with errors) and all that it printed.
ToolResult qpdfCheck(const std::filesystem::path& pdf);

// pdfinfo's fields ("Title", "Author", "Pages", ...), values trimmed.
std::map<std::string, std::string> documentInfo(const std::filesystem::path& pdf);
// The text of one page (from 1), or of the whole document. In reading order, or
// with `raw` in the order it was drawn: poppler's reading order joins a short
// line whose gaps are all alike, such as "1 - 2", into "1-2".
std::string pageText(const std::filesystem::path& pdf, std::optional<int> page = std::nullopt, bool raw = false);
int pageCount(const std::filesystem::path& pdf);

// What a viewer shows as each page's number: the page labels that poppler-cpp
// reads, in page order.
std::vector<std::string> pageLabels(const std::filesystem::path& pdf);
// The number printed in each page's footer (its bottom 36 points), as pdftotext
// reads it: of "N - M" the N, otherwise the whole text; in page order.
std::vector<std::string> printedPageNumbers(const std::filesystem::path& pdf);
// The text of every page above its footer, in the order drawn.
std::string textAboveFooters(const std::filesystem::path& pdf);

struct FontRow {
    std::string name;
    std::string type;
    bool embedded = false;
};
std::vector<FontRow> fonts(const std::filesystem::path& pdf);

// pdfimages -list: the "enc" column of every picture ("jpeg", "image", ...), in order.
std::vector<std::string> imageEncodings(const std::filesystem::path& pdf, int page);

struct RGB {
    int red = 0;
    int green = 0;
    int blue = 0;
};
// One page rendered at `dpi`; pixel(x, y) takes coordinates in points from the top left.
class RenderedPage {
public:
    RenderedPage(const std::filesystem::path& pdf, int page, int dpi = 72);
    RGB pixel(double xPoints, double yPoints) const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    double scale_;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// Runs `work` (writing a document) on a thread of its own and gives its result.
// A layout stuck in pango cannot be stopped: when the work has not finished
// within `limit`, the process says so and ends with a failure, so that the test
// fails rather than hangs.
template <typename Work>
auto finishedWithin(std::chrono::seconds limit, Work work)
{
    auto running = std::async(std::launch::async, std::move(work));
    if (running.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "Failure: the document was not written within %lld s.\n",
                     static_cast<long long>(limit.count()));
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
    return running.get();
}

// Small letters in no repeating order, so that a line lost or drawn twice shows.
std::string scatteredLetters(std::size_t count);

// How many times `needle` occurs in `text`.
std::size_t occurrences(const std::string& text, const std::string& needle);

// A width × height picture of one colour.
void writePNG(const std::filesystem::path& file, int width, int height, RGB color);
void writeJPEG(const std::filesystem::path& file, int width, int height, RGB color);

} // namespace quarn::testing::pdf
