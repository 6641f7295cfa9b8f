#pragma once

#include <cstdint>
#include <string_view>

namespace quarn::updater {

// The updater's fixed configuration, compiled in. Classes that reach the outside
// world (the manifest address, the cache folder) take these values as the
// defaults of their constructor arguments, so tests and the simulated Mac can
// point them elsewhere without changing behaviour.
struct Constants {
    Constants() = delete;

    static constexpr std::string_view appName = "QUARN VESK Updater";
    static constexpr std::string_view appVersion = "26.0.0";

    // Both addresses are served by the update server of the simulated Mac.
    static constexpr std::string_view manualURL = "https://localhost:8443/manual/";
    static constexpr std::string_view manifestS3URL = "https://localhost:8443/updater/manifest.json";

    static constexpr std::string_view cacheDirectory = "/private/var/tmp/QUARN_TESSEL_Updater/";

    static constexpr std::string_view downloadsJSONKey_Universal = "updaters-universal";
    static constexpr std::string_view downloadsJSONKey_QUARNTessel = "quarn_tessel";
    static constexpr std::string_view downloadsJSONKey_QUARNTesselDev = "quarn_tessel-dev";
    static constexpr std::string_view downloadsJSONKey_BaseURL = "base_url";
    static constexpr std::string_view downloadsJSONKey_BaseURLDev = "base_url-dev";
    static constexpr std::string_view downloadsJSONKey_Hash = "hash-sha256";

    // Decimal gigabytes: 64 × 10⁹ bytes.
    static constexpr std::uint64_t minimumDriveSizeBytes = 64'000'000'000ULL;
    static constexpr std::string_view minimumDriveSizeDisplay = "64 GB";
};

} // namespace quarn::updater
