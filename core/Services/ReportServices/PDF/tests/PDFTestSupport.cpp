/*
 * Gathers facts about a finished PDF by running the poppler command-line tools, or by calling
 * poppler-cpp and libqpdf, and parses their output into strings, lists and pixels that a test can
 * compare. The parsers get their text through checkedOutput, which throws on a nonzero exit
 * status, so they see only the output of a successful run. documentInfo also feeds the page count
 * and the split of a page into footer and body. Nothing is cached between calls: each reader opens
 * the file anew. The picture writers at the end work apart from this, through cairo and libjpeg.
 */
#include "core/Services/ReportServices/PDF/tests/PDFTestSupport.h"

#include "core/Utils/ChildProcess.h"
#include "testing/TemporaryDirectory.h"

#include <cairo.h>
#include <jpeglib.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/qpdfjob-c.h>
#include <qpdf/qpdflogger-c.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace quarn::testing::pdf {

namespace {

// Text of nothing but whitespace gives an empty string. The form feed counts as whitespace here
// because pdftotext ends its pages with one.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n\f");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\f") - first + 1);
}

// For callers that parse the output and have no use for a failed run; a caller that wants to look
// at the status itself uses run.
std::string checkedOutput(const std::string& program, const std::vector<std::string>& arguments)
{
    auto result = run(program, arguments);
    if (result.exitStatus != 0)
        throw std::runtime_error(program + " failed with status " + std::to_string(result.exitStatus));
    return result.output;
}

} // namespace

ToolResult run(const std::string& program, const std::vector<std::string>& arguments)
{
    ChildProcess process;
    process.launch({program, arguments, std::nullopt, {}, false});
    const auto output = process.collectUntilExit({}, {});
    return {output.standardOutput, output.exitStatus};
}

ToolResult qpdfCheck(const std::filesystem::path& pdf)
{
    ToolResult result;
    // The lambda captures nothing, so it converts to the plain function pointer the C interface
    // wants; the string to append to travels as the void pointer instead. Returning 0 tells qpdf
    // that the write succeeded.
    const qpdf_log_fn_t collect = [](const char* data, std::size_t length, void* output) {
        static_cast<std::string*>(output)->append(data, length);
        return 0;
    };
    qpdflogger_handle logger = qpdflogger_create();
    // All three channels append to one string, so messages stay in the order they were issued. The
    // logger keeps a pointer into result, which therefore has to outlive the job.
    qpdflogger_set_info(logger, qpdf_log_dest_custom, collect, &result.output);
    qpdflogger_set_warn(logger, qpdf_log_dest_custom, collect, &result.output);
    qpdflogger_set_error(logger, qpdf_log_dest_custom, collect, &result.output);
    qpdfjob_handle job = qpdfjob_init();
    qpdfjob_set_logger(job, logger);
    const std::string file = pdf.string();
    const char* const arguments[] = {"qpdf", "--check", file.c_str(), nullptr};
    // Arguments that qpdf rejects leave a nonzero status here; the run is then skipped and that
    // status is returned.
    result.exitStatus = qpdfjob_initialize_from_argv(job, arguments);
    if (result.exitStatus == 0)
        result.exitStatus = qpdfjob_run(job);
    qpdfjob_cleanup(&job);
    qpdflogger_cleanup(&logger);
    return result;
}

std::map<std::string, std::string> documentInfo(const std::filesystem::path& pdf)
{
    std::map<std::string, std::string> fields;
    std::istringstream lines(checkedOutput("/usr/bin/pdfinfo", {"-enc", "UTF-8", pdf.string()}));
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first colon only, so a value that has colons itself, such as a time of
        // 10:20:30, stays whole. "Pages:   3" becomes "Pages" and "3".
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            fields[line.substr(0, colon)] = trimmed(line.substr(colon + 1));
    }
    return fields;
}

std::string pageText(const std::filesystem::path& pdf, std::optional<int> page, bool raw)
{
    std::vector<std::string> arguments{"-enc", "UTF-8"};
    if (raw)
        arguments.push_back("-raw");
    if (page) {
        arguments.insert(arguments.end(), {"-f", std::to_string(*page), "-l", std::to_string(*page)});
    }
    // The file has to come before the output name, and "-" as that name sends the text to standard
    // output, where run collects it.
    arguments.insert(arguments.end(), {pdf.string(), "-"});
    return checkedOutput("/usr/bin/pdftotext", arguments);
}

// Throws std::out_of_range if pdfinfo printed no "Pages" field.
int pageCount(const std::filesystem::path& pdf)
{
    return std::stoi(documentInfo(pdf).at("Pages"));
}

std::vector<std::string> pageLabels(const std::filesystem::path& pdf)
{
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(pdf.string()));
    if (!document)
        throw std::runtime_error("poppler cannot read " + pdf.string());
    std::vector<std::string> labels;
    // poppler-cpp counts pages from 0, unlike the command-line tools, which count from 1.
    for (int index = 0; index < document->pages(); ++index) {
        std::unique_ptr<poppler::page> page(document->create_page(index));
        // The UTF-8 bytes come as an array without a terminating zero, so the string is built from
        // its two ends.
        const auto bytes = page->label().to_utf8();
        labels.emplace_back(bytes.begin(), bytes.end());
    }
    return labels;
}

namespace {

enum class Band { footers, aboveFooters };

// What pdftotext reads in one band of every page, in the order drawn: the
// footers (the bottom 36 points) or everything above them. Each page ends with
// a form feed.
std::string textOfBand(const std::filesystem::path& pdf, Band band)
{
    constexpr int footerHeight = 36;
    // "Page size:      595.276 x 841.89 pts (A4)"
    std::istringstream size(documentInfo(pdf).at("Page size"));
    double width = 0;
    double height = 0;
    std::string by;
    // Reads 595.276, "x" and 841.89 from the example above, and leaves the unit and paper name
    // unread.
    size >> width >> by >> height;
    // pdftotext takes its crop in whole pixels, which equal points at its default 72 dpi. A height
    // of 841.89 is cut to 841, so the footer band starts at 805 and is 36 high, while the other
    // band runs from 0 to 805: they meet without overlapping.
    const int footerTop = static_cast<int>(height) - footerHeight;
    const int top = band == Band::footers ? footerTop : 0;
    const int bandHeight = band == Band::footers ? footerHeight : footerTop;
    // The crop applies to every page.
    return checkedOutput("/usr/bin/pdftotext",
                         {"-enc", "UTF-8", "-raw", "-x", "0", "-y", std::to_string(top), "-W",
                          std::to_string(static_cast<int>(width) + 1), "-H", std::to_string(bandHeight), pdf.string(),
                          "-"});
}

} // namespace

std::vector<std::string> printedPageNumbers(const std::filesystem::path& pdf)
{
    std::istringstream footers(textOfBand(pdf, Band::footers));
    std::vector<std::string> numbers;
    // A page with an empty footer still ends with a form feed and so adds an empty string, which
    // keeps entry i in step with page i + 1.
    for (std::string footer; std::getline(footers, footer, '\f');) {
        footer = trimmed(footer);
        // "3 - 12" gives "3". Without the separator find returns npos, and substr then keeps the
        // whole footer.
        numbers.push_back(footer.substr(0, footer.find(" - ")));
    }
    return numbers;
}

std::string textAboveFooters(const std::filesystem::path& pdf)
{
    return textOfBand(pdf, Band::aboveFooters);
}

std::vector<FontRow> fonts(const std::filesystem::path& pdf)
{
    std::vector<FontRow> rows;
    std::istringstream lines(checkedOutput("/usr/bin/pdffonts", {pdf.string()}));
    std::string line;
    std::getline(lines, line); // titles
    std::getline(lines, line); // rule
    while (std::getline(lines, line)) {
        // name type [type] encoding emb sub uni object ID
        std::istringstream words(line);
        std::vector<std::string> parts;
        for (std::string word; words >> word;)
            parts.push_back(word);
        if (parts.size() < 7)
            continue;
        FontRow row;
        row.name = parts.front();
        row.type = parts[1];
        // Counted from the end, because a type such as "CID TrueType" takes two words and shifts
        // the later columns. In "ABCDEF+Sans CID TrueType Identity-H yes yes yes 12 0" there are 9
        // words, so index 4 is the emb column; type holds just "CID".
        row.embedded = parts[parts.size() - 5] == "yes";
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> imageEncodings(const std::filesystem::path& pdf, int page)
{
    std::vector<std::string> encodings;
    std::istringstream lines(checkedOutput(
        "/usr/bin/pdfimages", {"-list", "-f", std::to_string(page), "-l", std::to_string(page), pdf.string()}));
    std::string line;
    // The first two lines are the column titles and the rule beneath them.
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        // page num type width height color comp bpc enc ...
        std::istringstream words(line);
        std::vector<std::string> parts;
        for (std::string word; words >> word;)
            parts.push_back(word);
        if (parts.size() > 8)
            encodings.push_back(parts[8]);
    }
    return encodings;
}

// Renders the page to a PPM file in a temporary folder and loads its pixels into memory, so later
// pixel calls don't touch the disk. With -singlefile the tool adds no page number to the name,
// which makes it predictable.
RenderedPage::RenderedPage(const std::filesystem::path& pdf, int page, int dpi)
    : scale_(dpi / 72.0)
{
    TemporaryDirectory folder;
    const auto prefix = folder / "page";
    checkedOutput("/usr/bin/pdftoppm", {"-r", std::to_string(dpi), "-f", std::to_string(page), "-l",
                                        std::to_string(page), "-singlefile", pdf.string(), prefix.string()});
    std::ifstream file(prefix.string() + ".ppm", std::ios::binary);
    std::string magic;
    int maximum = 0;
    file >> magic >> width_ >> height_ >> maximum;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to have whitespace values.
    file.get();
    // The three-bytes-per-pixel layout below holds only for this format. A file that could not be
    // opened leaves magic empty and ends here too.
    if (magic != "P6" || maximum != 255)
        throw std::runtime_error("pdftoppm wrote no 8-bit PPM");
    pixels_.resize(static_cast<std::size_t>(width_) * height_ * 3);
    file.read(reinterpret_cast<char*>(pixels_.data()), static_cast<std::streamsize>(pixels_.size()));
}

// Points are scaled to pixels and truncated: at 144 dpi the scale is 2, so (10.3, 5) reads pixel
// (20, 10).
RGB RenderedPage::pixel(double xPoints, double yPoints) const
{
    const int x = static_cast<int>(xPoints * scale_);
    const int y = static_cast<int>(yPoints * scale_);
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw std::out_of_range("outside the page");
    // Rows are stored from the top, without padding: in an image 100 wide, pixel (10, 2) starts at
    // byte (200 + 10) * 3 = 630.
    const auto* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 3];
    return {p[0], p[1], p[2]};
}

std::string scatteredLetters(std::size_t count)
{
    std::string letters;
    letters.reserve(count);
    // The fixed start makes every run produce the same letters, and a shorter result is a prefix
    // of a longer one. The unsigned state wraps at 32 bits by design.
    for (std::uint32_t state = 117; letters.size() < count;) {
        state = state * 1664525U + 1013904223U;
        // Uses the top byte, since the low bits of such a generator repeat after short cycles. The
        // first state is 1208653648, whose top byte is 72; 72 % 26 = 20 gives 'u'.
        letters += static_cast<char>('a' + (state >> 24) % 26);
    }
    return letters;
}

// Matches don't overlap: "aa" occurs twice in "aaaa". The needle must not be empty, as the search
// advances by its length.
std::size_t occurrences(const std::string& text, const std::string& needle)
{
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

void writePNG(const std::filesystem::path& file, int width, int height, RGB color)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* context = cairo_create(surface);
    // cairo takes components from 0 to 1, so the 0 to 255 values are divided.
    cairo_set_source_rgb(context, color.red / 255.0, color.green / 255.0, color.blue / 255.0);
    cairo_paint(context);
    cairo_destroy(context);
    cairo_surface_write_to_png(surface, file.c_str());
    cairo_surface_destroy(surface);
}

void writeJPEG(const std::filesystem::path& file, int width, int height, RGB color)
{
    std::FILE* output = std::fopen(file.c_str(), "wb");
    if (output == nullptr)
        throw std::runtime_error("cannot write " + file.string());
    jpeg_compress_struct encoder{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it. The standard one prints a message and exits the process.
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    jpeg_stdio_dest(&encoder, output);
    encoder.image_width = static_cast<JDIMENSION>(width);
    encoder.image_height = static_cast<JDIMENSION>(height);
    encoder.input_components = 3;
    encoder.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set before, and the quality after, or the
    // defaults would overwrite it.
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, 90, TRUE);
    jpeg_start_compress(&encoder, TRUE);
    // One row is enough: the picture has a single colour, so the same row is written for each
    // scanline.
    std::vector<JSAMPLE> line(static_cast<std::size_t>(width) * 3);
    for (int x = 0; x < width; ++x) {
        line[x * 3] = static_cast<JSAMPLE>(color.red);
        line[x * 3 + 1] = static_cast<JSAMPLE>(color.green);
        line[x * 3 + 2] = static_cast<JSAMPLE>(color.blue);
    }
    while (encoder.next_scanline < encoder.image_height) {
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    // Finishing flushes the last compressed bytes to the stream, so it comes before fclose;
    // libjpeg doesn't close the stream itself.
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    std::fclose(output);
}

} // namespace quarn::testing::pdf
