/*
 * Prefixes a command with the guardian and this process's ID, which must be the guardian's parent
 * when it starts.
 */
#include "testing/Guardian.h"

#include <unistd.h>

namespace quarn::testing {

std::vector<std::string> endingWithThisProgram(const std::vector<std::string>& command)
{
    std::vector<std::string> guarded{QUARN_TEST_GUARDIAN, std::to_string(::getpid())};
    guarded.insert(guarded.end(), command.begin(), command.end());
    return guarded;
}

} // namespace quarn::testing
