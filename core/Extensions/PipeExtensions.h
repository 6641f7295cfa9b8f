#pragma once

#include <string>

namespace quarn {

// Reads the pipe's reading end until every writer has closed it; the text, or ""
// when the bytes are not UTF-8.
std::string readString(int readingEnd);

} // namespace quarn
