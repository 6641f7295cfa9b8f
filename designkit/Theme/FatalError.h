#pragma once

#include <string_view>

namespace quarn::kit {

// Stops the process for a packaging fault of the kit (its bundle or a font
// file missing). Such a fault cannot be handled by any caller, so it is not
// reported as an error value.
[[noreturn]] void fatalError(std::string_view message);

} // namespace quarn::kit
