/*
 * Drains a descriptor in chunks of up to 64 KiB. UTF-8 is checked only at the end, since a read
 * may split a character.
 */
#include "core/Extensions/PipeExtensions.h"

#include "core/Extensions/StringExtensions.h"

#include <unistd.h>

#include <array>
#include <cerrno>

namespace quarn {

std::string readString(int readingEnd)
{
    std::string bytes;
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t count = ::read(readingEnd, buffer.data(), buffer.size());
        if (count > 0)
            bytes.append(buffer.data(), static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    return isValidUtf8(bytes) ? bytes : std::string();
}

} // namespace quarn
