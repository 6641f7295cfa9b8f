#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::utf8 {

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string decodeLossy(std::string_view bytes);

// The bytes as text when they are valid UTF-8 throughout, else nothing.
std::optional<std::string> decodeStrict(std::string_view bytes);

// Valid UTF-8 text without white space and line breaks at both ends
// (the Unicode space separators, tab, the line and paragraph separators).
std::string trimmed(std::string_view text);

} // namespace quarn::utf8
