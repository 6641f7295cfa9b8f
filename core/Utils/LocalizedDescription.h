#pragma once

#include <exception>
#include <string>

namespace quarn {

// The text a user is shown for a failure: the message of a standard exception
// (every error type of the core and the updater answers its description there).
std::string localizedDescription(const std::exception_ptr& error);

} // namespace quarn
