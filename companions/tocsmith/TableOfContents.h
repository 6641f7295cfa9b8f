#pragma once

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// tocsmith: adds bookmarks and a contents page to a report written by the PDF
// report writer. A section starts on a page whose first text is set in the
// document's largest type (the headings of the report theme), from the second
// page on; the first page is the report's cover with its case information.
namespace quarn::tocsmith {

class TocError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Section {
    std::string title;
    int pageIndex = 0; // from 0, in the report as it was read
};

// The sections of the report, in page order, titled with the heading's text as
// poppler reads it back (a heading that opens with a right-to-left word before
// left-to-right ones may come back with its words in another order). Throws
// TocError when the report cannot be read.
std::vector<Section> findSections(const std::filesystem::path& report);

// Writes the report to `output` with its contents page(s) after the first page
// and one bookmark per section. The report pages keep their own page numbers;
// the contents pages carry none and list the sections with the numbers printed
// on their pages. `output` appears whole or not at all. Throws TocError.
void writeWithContents(const std::filesystem::path& report, const std::filesystem::path& output,
                       const std::vector<Section>& sections, std::ostream& log);

// The program: "-i <input> -o <output> [-v]". 0 on success, 1 when the report
// cannot be read or written, 2 for wrong arguments. -v logs each step to `out`.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace quarn::tocsmith
