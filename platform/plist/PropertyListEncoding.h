#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::plist {

// The encoding that a list's byte-order mark names.
struct MarkedEncoding {
    enum class Kind { utf8, utf16, utf32 };
    std::string_view mark;
    Kind kind;
    const char* name;      // as a refusal names it: "UTF-16 (little-endian)"
    const char* converter; // ICU's name of it, its byte order given
};

// The encoding whose mark begins `bytes`, or none: UTF-8, UTF-16 and UTF-32
// in either byte order.
const MarkedEncoding* markedEncoding(std::string_view bytes);

// The UTF-16 text after the mark that begins `bytes`, in UTF-8; nothing,
// with `problem` saying where, when it holds half a pair without the other
// half or ends inside a character.
std::optional<std::string> utf8AfterMark(std::string_view bytes, const MarkedEncoding& encoding,
                                         std::string& problem);

} // namespace quarn::plist
