#pragma once

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// tocsmith: adds a table of contents to a global report of the PDF report writer.
// The writer marks where each section starts with a named destination that holds
// the section's title (pdf::SectionMark); the report's first page is its cover with
// the case information. tocsmith puts contents pages after that first page, adds
// one bookmark per section, and labels the pages with the numbers printed on them.
namespace quarn::tocsmith {

class TocError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a section whose title is empty or only blanks is listed.
inline constexpr std::string_view untitledSection = "(untitled)";

struct Section {
    std::string title;
    int pageIndex = 0; // from 0, in the report as it was read
};

// The marked sections of the report in page order, titled with the marks' titles
// without blanks at either end; an untitled one is listed as `untitledSection` and
// logged with its page. Throws TocError when the report cannot be read; only
// a regular file is opened, never waiting on a named pipe or reading a device.
std::vector<Section> findSections(const std::filesystem::path& report, std::ostream& log);

// Writes the report to `output` with its contents page(s) after the first page
// and one bookmark per section, opening the section's first page. The report's
// pages keep the "N - M" printed on them (M counts the report's own pages) and
// get N as their page label; the contents pages are labelled and numbered "i",
// "ii", … and list the sections with their N. `output` appears whole or not at
// all. Throws TocError.
void writeWithContents(const std::filesystem::path& report, const std::filesystem::path& output,
                       const std::vector<Section>& sections, std::ostream& log);

// The program: "-i <input> -o <output> [-v]". 0 on success, 1 when the report
// cannot be read or written, 2 for wrong arguments. -v logs each step to `out`.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace quarn::tocsmith
