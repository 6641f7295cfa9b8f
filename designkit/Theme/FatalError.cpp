/*
 * Prints a message to stderr and aborts, passing the length because a string_view need not be
 * null-terminated.
 */
#include "designkit/Theme/FatalError.h"

#include <cstdio>
#include <cstdlib>

namespace quarn::kit {

void fatalError(std::string_view message)
{
    std::fprintf(stderr, "Fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace quarn::kit
