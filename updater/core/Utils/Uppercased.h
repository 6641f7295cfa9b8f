#pragma once

#include <string>
#include <string_view>

namespace quarn::updater {

// Full Unicode upper-casing of a UTF-8 text, independent of the user's locale.
std::string uppercased(std::string_view text);

} // namespace quarn::updater
