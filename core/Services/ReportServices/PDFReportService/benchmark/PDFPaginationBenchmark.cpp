// Lays out and writes a plugin table of 10 000 result rows (five columns each)
// as the PDF writer does, and prints the time it took, the processor time of
// the whole process and its peak resident memory.
#include "core/Services/ReportServices/PDF/PDFDocument.h"
#include "core/Services/ReportServices/PDFReportService/PDFReportTables.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

int main(int argc, char** argv)
{
    using namespace quarn;
    const std::size_t rowCount = argc > 1 ? std::stoul(argv[1]) : 10000;
    const std::filesystem::path file =
        argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path() / "quarn-pagination-benchmark.pdf";

    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> headers{"Record No.", "Name", "Path", "Modified", "Size"};
    std::vector<pdf::StyledText> rows;
    rows.reserve(rowCount);
    for (std::size_t row = 0; row < rowCount; ++row) {
        const std::map<std::string, std::string> data{
            {"Record No.", std::to_string(row + 1)},
            {"Name", "IMG_" + std::to_string(4000 + row) + ".HEIC"},
            {"Path", "/private/var/mobile/Media/DCIM/1" + std::to_string(row % 97) + "APPLE/IMG_" + std::to_string(4000 + row) + ".HEIC"},
            {"Modified", "2024-03-" + std::to_string(10 + row % 18) + " 14:22:0" + std::to_string(row % 10)},
            {"Size", std::to_string(1200000 + row * 37) + " bytes"}};
        rows.push_back(pdfReportTables::attributedDetails(headers, data));
    }
    pdf::Document document(pdf::PageFormat::a4(), {0, 32, 24, 32});
    document.pageNumbering = pdf::PageNumbering{};
    document.addTable(pdf::Container::contentLeft,
                      pdfReportTables::pluginDataTable(std::nullopt, {"Record No.", "Details"}, std::move(rows)));
    const std::size_t pages = document.write(file);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto processorSeconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    std::printf("rows %zu, pages %zu, file %.1f MiB, %.2f s, processor %.2f s, peak resident memory %.1f MiB\n",
                rowCount, pages, static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0), seconds,
                processorSeconds(usage.ru_utime) + processorSeconds(usage.ru_stime),
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::filesystem::remove(file);
    return 0;
}
