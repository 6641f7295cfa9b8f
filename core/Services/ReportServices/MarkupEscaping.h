#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarn {

// The text with "&", "<", ">", '"' and "'" written as character references, so
// it reads as text in element content and in quoted attribute values of HTML and
// XML. `apostrophe` is the reference for "'" ("&#39;" for HTML, "&apos;" for XML).
std::string markupEscaped(std::string_view text, std::string_view apostrophe);

// The text with every character an XML 1.0 document cannot hold, not even as a
// character reference, replaced by U+FFFD: the C0 controls other than tab, line
// feed and carriage return, U+FFFE, U+FFFF, and each byte sequence that is not
// UTF-8 (one replacement per maximal ill-formed part). Adds the number of
// replacements to `replaced`.
std::string xmlCharacters(std::string_view text, std::size_t& replaced);

} // namespace quarn
