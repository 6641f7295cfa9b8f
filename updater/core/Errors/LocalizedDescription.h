#pragma once

#include <exception>
#include <string>

namespace quarn::updater {

// The text a user is shown for a failure: the message of a standard exception
// (every error type of the updater answers its description there).
std::string localizedDescription(const std::exception_ptr& error);

} // namespace quarn::updater
