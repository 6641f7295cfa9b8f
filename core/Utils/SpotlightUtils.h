#pragma once

#include "platform/HostPaths.h"

#include <filesystem>
#include <future>
#include <string>

namespace quarn {

// Whether Spotlight indexes a volume, as `mdutil -s` reports it.
class SpotlightUtils {
public:
    explicit SpotlightUtils(std::filesystem::path mdutil = platform::HostPaths::mdutil());

    // Runs `mdutil -s <volume>` on its own thread and answers whether its output
    // (standard output and error together, UTF-8) says "Indexing enabled"; the
    // exit status is not looked at. A tool that cannot be started gives false
    // and a plain line on standard output. There is no time limit.
    std::future<bool> isEnabled(std::string forVolume) const;

private:
    std::filesystem::path mdutil_;
};

} // namespace quarn
