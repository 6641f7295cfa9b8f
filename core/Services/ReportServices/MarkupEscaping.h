#pragma once

#include <string>
#include <string_view>

namespace quarn {

// The text with "&", "<", ">", '"' and "'" written as character references, so
// it reads as text in element content and in quoted attribute values of HTML and
// XML. `apostrophe` is the reference for "'" ("&#39;" for HTML, "&apos;" for XML).
std::string markupEscaped(std::string_view text, std::string_view apostrophe);

} // namespace quarn
