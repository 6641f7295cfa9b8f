#pragma once

#include <cstddef>
#include <filesystem>
#include <iterator>

namespace quarn::testing {

// How many threads this process has now, as the kernel lists them.
inline std::size_t threadCountOfThisProcess()
{
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

} // namespace quarn::testing
