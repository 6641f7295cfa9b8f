#pragma once

#include <string>

namespace quarn {

// The titles of the two columns of a report table.
struct PDFTableHeaders {
    std::string firstColumn;
    std::string secondColumn;
};

} // namespace quarn
