#pragma once

#include "updater/core/Models/UpdateMode.h"

#include <QUrl>

#include <string>
#include <string_view>

namespace quarn::updater {

// The update manifest published by the update server: the download base
// addresses and the production and development disk images with their digests.
struct DownloadManifest {
    struct DMGEntry {
        std::string url;        // relative to the base address
        std::string sha256Hash; // hexadecimal, compared without regard to case
        std::string version = "unknown";
    };

    std::string baseURL;
    std::string devBaseURL;
    DMGEntry productionDMG;
    DMGEntry devDMG;

    // Reads the document's bytes. Fails with the JSON reader's error, or with a
    // DecodingError naming the first missing or malformed piece.
    static DownloadManifest parse(std::string_view data);

    // The tester mode uses the development base and entry, every other mode the
    // production ones.
    const std::string& base(UpdateMode mode) const;
    const DMGEntry& entry(UpdateMode mode) const;

    // The base and the entry's url joined by exactly one added "/" when the base
    // lacks one; the base alone when the joined text is no valid URL. Throws
    // std::invalid_argument when neither is one.
    QUrl downloadURL(UpdateMode mode) const;
};

} // namespace quarn::updater
