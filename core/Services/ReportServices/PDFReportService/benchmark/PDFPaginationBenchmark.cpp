// Lays out and writes a plugin table of 10 000 result rows (five columns each)
// as the PDF writer does, and prints the time it took, the processor time of
// the whole process and its peak resident memory.
//
// `quarn_pdf_pagination_benchmark cell [runs] [file]` instead writes a plugin
// table of one row whose one cell holds 30 000, then 300 000 hexadecimal digits
// with no blank, in turn, `runs` times each (default 3), and prints the minimum,
// median and maximum of each size's time, the ratio of the medians, the load
// average and whether every digit came back from the page (pdftotext) with one
// glyph each.
//
// `quarn_pdf_pagination_benchmark marks [runs]` writes a cell of 20 000 letters
// and one of a letter with 20 000 combining marks in turn, `runs` times each
// (default 3), and prints the minimum, median and maximum time and processor
// time of each and whether every mark came back from the pages.
//
// `quarn_pdf_pagination_benchmark flood [file]` writes a global report whose
// plugin title holds 10 000 characters of emoji and right-to-left text and
// whose table holds a cell of 200 000 marks, one of 200 000 Arabic letters
// without a blank and one of 100 000 direction controls, and prints its time.
#include "core/Extensions/StringExtensions.h"
#include "core/Models/ResultTableRow.h"
#include "core/Services/ReportServices/PDF/PDFDocument.h"
#include "core/Services/ReportServices/PDF/PDFTypography.h"
#include "core/Services/ReportServices/PDFReportService/PDFReportService.h"
#include "core/Services/ReportServices/PDFReportService/PDFReportTables.h"
#include "core/Services/ReportServices/TableProtocols.h"
#include "core/Utils/ChildProcess.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quarn;

// The peak covers the process's whole life and never falls, so a small run after a large one still
// shows the large one's figure. Linux gives ru_maxrss in KiB: 204800 becomes 200 MiB.
double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Linux only: the first line of /proc/loadavg, or an empty text where that file cannot be read.
// Printed before and after the runs, it shows whether other work may have disturbed the times.
std::string loadAverage()
{
    std::string load;
    std::getline(std::ifstream("/proc/loadavg"), load);
    return load;
}

// Hexadecimal digits in no repeating order, as a blob's bytes are printed.
std::string hexDigits(std::size_t count)
{
    std::string digits;
    digits.reserve(count);
    // The seed is fixed, so each call with the same count gives the same digits; benchmarkLongCell
    // relies on this when it makes the text a second time to count its glyphs.
    for (std::uint32_t state = 2024; digits.size() < count;) {
        state = state * 1664525U + 1013904223U;
        // Takes bits from the top byte, because the low bits of such a generator repeat quickly:
        // the lowest four would come round again after at most 16 steps.
        digits += "0123456789ABCDEF"[(state >> 24) % 16];
    }
    return digits;
}

// The digits that pdftotext reads from the file: the lines after "Value: "
// that hold digits only, joined without the line feeds it ends them with.
std::string digitsOnThePages(const std::filesystem::path& file)
{
    ChildProcess process;
    process.launch({"/usr/bin/pdftotext", {"-raw", "-enc", "UTF-8", file.string(), "-"}, std::nullopt, {}, false});
    std::istringstream lines(process.collectUntilExit({}, {}).standardOutput);
    std::string digits;
    for (std::string line; std::getline(lines, line);) {
        // The first digits share a line with the label. The 7 is the length of "Value: ", so "
        // Value: 4AF" is cut to "4AF"; the label itself comes from the header name that writeCell
        // uses.
        if (const auto label = line.find("Value: "); label != std::string::npos)
            line.erase(0, label + 7);
        // Drops a line with any other character in it, such as the column titles, so that the
        // result can be compared with the cell's text directly.
        if (!line.empty() && line.find_first_not_of("0123456789ABCDEF") == std::string::npos)
            digits += line;
    }
    return digits;
}

// Adds up the time of all threads of this process, so it can exceed the elapsed time. Child
// processes such as pdftotext are not in it.
double processorSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One timed write. printTimes picks seconds or processorSeconds through a pointer to the member,
// so both have to stay of type double.
struct CellRun {
    double seconds = 0;
    std::size_t pages = 0;
    double processorSeconds = 0;
};

// The times cover styling the text, building the table, laying out the pages and writing the file.
// Reading the file back is left to the callers, outside both clocks. An existing path may be given
// again, as each run does.
CellRun writeCell(const std::string& cell, const std::filesystem::path& file)
{
    const double processorStart = processorSeconds();
    const auto start = std::chrono::steady_clock::now();
    // The header "Value" must match the key in the map, or attributedDetails would leave the cell
    // out, and it must match the label that digitsOnThePages cuts off.
    std::vector<pdf::StyledText> rows{pdfReportTables::attributedDetails(
        std::vector<std::string>{"Value"}, std::map<std::string, std::string>{{"Value", cell}})};
    pdf::Document document(pdf::PageFormat::a4(), {0, 32, 24, 32});
    document.pageNumbering = pdf::PageNumbering{};
    document.addTable(pdf::Container::contentLeft,
                      pdfReportTables::pluginDataTable(std::nullopt, {"Record No.", "Details"}, std::move(rows)));
    const std::size_t pages = document.write(file);
    // Values in braces are worked out from left to right, so the elapsed time is taken first and
    // the processor time right after it.
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), pages,
            processorSeconds() - processorStart};
}

std::string pdfText(const std::filesystem::path& file)
{
    ChildProcess process;
    process.launch({"/usr/bin/pdftotext", {"-raw", "-enc", "UTF-8", file.string(), "-"}, std::nullopt, {}, false});
    return process.collectUntilExit({}, {}).standardOutput;
}

// Counts matches that do not overlap, since the search goes on behind each one: "aa" is found
// twice in "aaaa". The part must not be empty, as the search would then never move forward. The
// comparison is by bytes, which is exact for UTF-8 text.
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Small letters in no repeating order.
std::string letters(std::size_t count)
{
    std::string letters;
    // The same generator and seed as in hexDigits, so the reference text is the same in each run.
    for (std::uint32_t state = 2024; letters.size() < count;) {
        state = state * 1664525U + 1013904223U;
        letters += static_cast<char>('a' + (state >> 24) % 26);
    }
    return letters;
}

// Takes its own copy of the runs because it sorts them anew for each field. At least one run is
// needed for front and back. The median is the element at size / 2: index 1 of three runs, and
// index 2, the upper of the middle two, of four.
void printTimes(const char* name, std::vector<CellRun> runs)
{
    const auto print = [&](const char* what, auto field) {
        std::sort(runs.begin(), runs.end(), [&](const CellRun& left, const CellRun& right) { return left.*field < right.*field; });
        std::printf("%s, %s min / median / max: %.2f / %.2f / %.2f s\n", name, what, runs.front().*field,
                    runs[runs.size() / 2].*field, runs.back().*field);
    };
    print("time", &CellRun::seconds);
    print("processor time", &CellRun::processorSeconds);
}

// Writes the two cells in turn within each run, so that a change in the machine's load falls on
// both alike. The exit code tells only whether the marks came back, not how long anything took.
int benchmarkMarks(std::size_t runs, const std::filesystem::path& file)
{
    constexpr std::size_t count = 20000;
    const std::string reference = letters(count);
    // U+0301 is the combining acute accent, so the whole cell is a single letter "e" with all the
    // marks stacked on it, without a place to break between characters.
    const std::string marked = "e" + repeated("\u0301", count);
    std::vector<CellRun> referenceRuns;
    std::vector<CellRun> markRuns;
    bool everyMark = true;
    std::printf("load average before: %s\n", loadAverage().c_str());
    for (std::size_t run = 0; run < runs; ++run) {
        referenceRuns.push_back(writeCell(reference, file));
        markRuns.push_back(writeCell(marked, file));
        // Both cells are written to the same path, so the marked one has to be the last written
        // before this reads it. Once a run has failed, the later ones are no longer read back and
        // the answer stays no.
        everyMark = everyMark && occurrences(pdfText(file), "\u0301") == count;
        std::printf("run %zu: letters %.2f s (processor %.2f s, %zu pages), marks %.2f s (processor %.2f s, %zu pages)\n",
                    run + 1, referenceRuns.back().seconds, referenceRuns.back().processorSeconds,
                    referenceRuns.back().pages, markRuns.back().seconds, markRuns.back().processorSeconds,
                    markRuns.back().pages);
    }
    printTimes("cell of 20000 letters", referenceRuns);
    printTimes("cell of a letter and 20000 marks", markRuns);
    std::printf("every mark on the pages (pdftotext -raw): %s\n", everyMark ? "yes" : "NO");
    std::printf("load average after: %s\n", loadAverage().c_str());
    std::filesystem::remove(file);
    return everyMark ? 0 : 1;
}

// The smallest table that generateGlobalReport accepts: one row whose headers are the names of its
// own cells, so that attributedDetails finds and prints each of them.
class OneRowTable final : public TableRenderable {
public:
    explicit OneRowTable(RowData cells)
    {
        // The names are copied before the cells are moved into the row; the other way round, the
        // loop would read an object already moved from.
        for (const auto& [header, value] : cells)
            headers_.push_back(header);
        rows_.push_back(std::make_shared<ResultTableRow>("1", std::move(cells)));
    }
    const std::vector<std::string>& headers() const override { return headers_; }
    const TableRows& rows() const override { return rows_; }

private:
    std::vector<std::string> headers_;
    TableRows rows_;
};

// Runs the full path of a global report, the table-of-contents tool included, where the other
// modes lay out a single table without PDFReportService.
int benchmarkFlood(const std::filesystem::path& folder)
{
    std::string title;
    // size() counts bytes, not characters. One repetition takes 39 bytes in UTF-8, so the loop
    // ends after 770 of them, at 30 030 bytes.
    while (title.size() < 10000 * 3)
        title += "\U0001F468\u200D\U0001F469\u200D\U0001F467 \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 ";
    const std::string marks = "e" + repeated("\u0301", 200000);
    // The counts come from the repeated groups: 5 letters 40 000 times make 200 000, and 4
    // controls 25 000 times make 100 000.
    const RowData cells{{"Marks", marks},
                        {"Arabic", repeated("\u0628\u062A\u062B\u062C\u062D", 40000)},
                        {"Controls", repeated("\u202E\u202D\u202C\u2067", 25000)}};
    const QuarnReportDataList plugins{std::make_shared<QuarnReportDataModel>(
        title, std::nullopt, std::make_shared<OneRowTable>(cells), "", false)};
    std::filesystem::create_directories(folder);
    // The locator returns the path fixed at build time in QUARN_TOCSMITH, so the resource bundle
    // is not searched for the tool.
    PDFReportService writer{FileManagerService(), [] { return std::optional<std::filesystem::path>(QUARN_TOCSMITH); }};
    std::printf("load average before: %s\n", loadAverage().c_str());
    const double processorStart = processorSeconds();
    const auto start = std::chrono::steady_clock::now();
    const auto file = writer.generateGlobalReport(folder, "Flood", std::nullopt, "Flood", {{"Case Number", "1"}},
                                                  plugins, {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Read back after the elapsed time has been taken, so pdftotext does not count towards it.
    const std::size_t found = file ? occurrences(pdfText(*file), "\u0301") : 0;
    std::printf("global report: %.1f s, processor %.1f s, %.1f MiB, marks on the pages (pdftotext -raw) %zu of 200000, "
                "peak resident memory %.1f MiB\n",
                seconds, processorSeconds() - processorStart,
                file ? static_cast<double>(std::filesystem::file_size(*file)) / (1024.0 * 1024.0) : 0.0, found,
                peakResidentMiB());
    std::printf("load average after: %s\n", loadAverage().c_str());
    // Passes only when the exact number of marks is found. The report stays in the folder for a
    // look, while the other modes remove their file.
    return file && found == 200000 ? 0 : 1;
}

// Measures how the time grows with a cell's length. The sizes alternate within a run, the smaller
// one first, which the memory reading below depends on.
int benchmarkLongCell(std::size_t runs, const std::filesystem::path& file)
{
    const std::vector<std::size_t> sizes{30000, 300000};
    std::map<std::size_t, std::vector<double>> seconds;
    std::map<std::size_t, std::size_t> pages;
    std::map<std::size_t, double> memory;
    std::map<std::size_t, bool> complete;
    std::printf("load average before: %s\n", loadAverage().c_str());
    for (std::size_t run = 0; run < runs; ++run) {
        for (const std::size_t size : sizes) {
            const std::string cell = hexDigits(size);
            const CellRun result = writeCell(cell, file);
            seconds[size].push_back(result.seconds);
            pages[size] = result.pages;
            // Only the first reading of each size is kept. As the peak never falls, a later
            // reading for 30 000 digits would show what the 300 000 had needed.
            memory.try_emplace(size, peakResidentMiB()); // the first run of each size: 30 000 before any 300 000
            // Starts each size as complete; from then on a single run with a lost or changed digit
            // makes that size incomplete for good.
            complete.try_emplace(size, true);
            complete[size] = complete[size] && digitsOnThePages(file) == cell;
            std::printf("cell of %zu characters, run %zu: pages %zu, %.2f s\n", size, run + 1, result.pages, result.seconds);
        }
    }
    bool allComplete = true;
    for (const std::size_t size : sizes) {
        auto& times = seconds[size];
        // Sorts the times inside the map itself. The ratio at the end reads its medians by index
        // from these same lists and so needs them sorted.
        std::sort(times.begin(), times.end());
        // One glyph a digit: the breaks add none (no hyphen).
        const pdf::Typesetter typesetter;
        // The width must follow the details cell: 64 is the two side insets of 32, and 0.82 the
        // column's share in pluginDataTable. With A4 at about 595 points this gives 0.82 * 531 -
        // 8, about 427.
        const std::size_t glyphs = typesetter.typeset(pdf::StyledText(hexDigits(size), pdfReportText::value,
                                                                      pdfReportText::valueColor),
                                                      0.82 * (pdf::PageFormat::a4().size.width - 64) - 8,
                                                      pdf::HorizontalAlignment::left).glyphCount();
        allComplete = allComplete && complete[size] && glyphs == size;
        std::printf("cell of %zu characters, %zu runs: pages %zu, min / median / max %.2f / %.2f / %.2f s, "
                    "peak resident memory %.1f MiB, every character on the pages (pdftotext) %s, glyphs %zu\n",
                    size, times.size(), pages[size], times.front(), times[times.size() / 2], times.back(),
                    memory[size], complete[size] ? "yes" : "NO", glyphs);
    }
    // The text is ten times as long, so a cost in step with the length gives about 10 and a
    // quadratic one about 100. The figure is only printed; the exit code rests on the digits and
    // glyphs.
    const double ratio = seconds[sizes[1]][runs / 2] / seconds[sizes[0]][runs / 2];
    std::printf("300000 / 30000 characters, medians: %.2f (goal: at most 12)\n", ratio);
    std::printf("load average after: %s\n", loadAverage().c_str());
    std::filesystem::remove(file);
    return allComplete ? 0 : 1;
}

} // namespace

// The first argument chooses the mode; anything other than the three names is read as the number
// of rows for the plain table.
int main(int argc, char** argv)
{
    using namespace quarn;
    if (argc > 1 && std::string(argv[1]) == "marks") {
        // A count of 0 is raised to 1, because the minimum, median and maximum need at least one
        // run.
        return benchmarkMarks(argc > 2 ? std::max<std::size_t>(std::stoul(argv[2]), 1) : 3,
                              std::filesystem::temp_directory_path() / "quarn-marks-benchmark.pdf");
    }
    if (argc > 1 && std::string(argv[1]) == "flood") {
        return benchmarkFlood(argc > 2 ? std::filesystem::path(argv[2])
                                       : std::filesystem::temp_directory_path() / "quarn-flood-benchmark");
    }
    if (argc > 1 && std::string(argv[1]) == "cell") {
        return benchmarkLongCell(argc > 2 ? std::max<std::size_t>(std::stoul(argv[2]), 1) : 3,
                                 argc > 3 ? std::filesystem::path(argv[3])
                                          : std::filesystem::temp_directory_path() / "quarn-long-cell-benchmark.pdf");
    }
    const std::size_t rowCount = argc > 1 ? std::stoul(argv[1]) : 10000;
    const std::filesystem::path file =
        argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path() / "quarn-pagination-benchmark.pdf";

    // The clock starts before the rows are made, so the time includes styling their text as well
    // as the layout and the writing.
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> headers{"Record No.", "Name", "Path", "Modified", "Size"};
    std::vector<pdf::StyledText> rows;
    rows.reserve(rowCount);
    for (std::size_t row = 0; row < rowCount; ++row) {
        // Values vary with the row but are the same in each run. Row 100 gets record number 101,
        // the name IMG_4100.HEIC, the folder 13APPLE (100 % 97 is 3) and 1203700 bytes.
        const std::map<std::string, std::string> data{
            {"Record No.", std::to_string(row + 1)},
            {"Name", "IMG_" + std::to_string(4000 + row) + ".HEIC"},
            {"Path", "/private/var/mobile/Media/DCIM/1" + std::to_string(row % 97) + "APPLE/IMG_" + std::to_string(4000 + row) + ".HEIC"},
            {"Modified", "2024-03-" + std::to_string(10 + row % 18) + " 14:22:0" + std::to_string(row % 10)},
            {"Size", std::to_string(1200000 + row * 37) + " bytes"}};
        // The map sorts its keys by name; it is the headers list that sets the order of the lines
        // in the cell.
        rows.push_back(pdfReportTables::attributedDetails(headers, data));
    }
    pdf::Document document(pdf::PageFormat::a4(), {0, 32, 24, 32});
    document.pageNumbering = pdf::PageNumbering{};
    document.addTable(pdf::Container::contentLeft,
                      pdfReportTables::pluginDataTable(std::nullopt, {"Record No.", "Details"}, std::move(rows)));
    const std::size_t pages = document.write(file);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // These totals run from the start of the process, so they reach a little further than the
    // elapsed time measured above.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Within main this hides the function of the same name and turns a timeval into seconds: 2 s
    // and 500 000 microseconds give 2.5. User and system time are added up in the printout.
    const auto processorSeconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    std::printf("rows %zu, pages %zu, file %.1f MiB, %.2f s, processor %.2f s, peak resident memory %.1f MiB\n",
                rowCount, pages, static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0), seconds,
                processorSeconds(usage.ru_utime) + processorSeconds(usage.ru_stime),
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    // Has to come after the printout, which still asks for the file's size.
    std::filesystem::remove(file);
    return 0;
}
