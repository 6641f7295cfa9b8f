#pragma once

#include "updater/core/Constants.h"
#include "updater/core/Models/DownloadManifest.h"
#include "updater/core/Models/UpdateMode.h"
#include "updater/core/Services/ImageFile.h"
#include "updater/core/Services/ServiceLog.h"

#include <QUrl>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace quarn::updater {

// The download service's own failures; what() is the user-facing description.
class DownloadError : public std::runtime_error {
public:
    enum class Case { downloadFailed, manifestFetchFailed, hashVerificationFailed };

    // `address` is the source's absolute address text.
    static DownloadError downloadFailed(const std::string& address);
    static DownloadError manifestFetchFailed();
    static DownloadError hashVerificationFailed();

    Case errorCase() const { return case_; }

private:
    DownloadError(Case errorCase, const std::string& description);

    Case case_;
};

// A request that never got a complete answer: no connection, a refused
// certificate, a time-out, a protocol other than https, a broken transfer.
// what() is the transfer library's explanation.
class TransferError : public std::runtime_error {
public:
    TransferError(int code, const std::string& description) : std::runtime_error(description), code_(code) {}
    // The libcurl result code.
    int code() const { return code_; }

private:
    int code_;
};

// A cache folder this account cannot use: another account's, a link or a file
// in its place. what() says whose it is and what the user can do.
class CacheFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the download service finds the manifest, keeps its cache and which
// certificate authorities it trusts.
struct DownloadConfiguration {
    std::string manifestURL{Constants::manifestS3URL};
    std::filesystem::path cacheDirectory{Constants::cacheDirectory};
    // Certificate authorities the server's certificate must chain to, as a PEM
    // file; none means the system's trusted authorities.
    std::optional<std::filesystem::path> certificateAuthorityFile;
};

// The updater's only network client: fetches the update manifest, downloads a
// disk image into the cache folder, reuses a cached image only while its
// SHA-256 digest still matches the manifest, and empties the cache.
//
// The cache folder is used only as the current user's own folder of mode 0700
// (see openPrivateFolder), reached through its descriptor and never through a
// link: no other account can then replace an image between its check and its
// use. A folder of another user, a link or a file in its place is refused with
// CacheFolderError; an own folder of any other mode is narrowed.
//
// Every request uses https only (redirects included) with the server's
// certificate verified. Calls block their caller until done and run one at a
// time; call them off the main thread. A stop request to a call's token ends
// its transfer or hash at once with CancellationError. The log lines reach the
// log store on the main thread.
class DownloadService {
public:
    using Progress = std::function<void(double fraction)>;

    using Configuration = DownloadConfiguration;

    // The manifest request gives up after 30 s without an answer; an image
    // transfer after 30 s without data or 7200 s in all.
    static constexpr std::chrono::seconds requestTimeout{30};
    static constexpr std::chrono::seconds resourceTimeout{7200};
    // Received data is written to disk in blocks of this size; progress is
    // reported once per block.
    static constexpr std::size_t writeBlockSize = 1 << 20;
    // The manifest is read into memory up to this many bytes, a thousand times
    // what a manifest of two entries takes; a longer one is not read further.
    static constexpr std::size_t largestManifest = 1 << 20;

    explicit DownloadService(Configuration configuration = {}, LogFunction log = mainThreadLog(LogStore::shared()));

    // Fetches and parses the manifest. Fails with TransferError, with
    // DownloadError::manifestFetchFailed for any status but 200 or a body
    // longer than largestManifest, with the parse's own error or with
    // CancellationError.
    DownloadManifest fetchManifest(std::stop_token stopToken = {});

    // Streams the image at `from` into `to`, whose folder is made private
    // (createPrivateFolder) when it is not, reporting the fraction received
    // (when the server announces a length) and finally 1.0; the image written,
    // opened. The data goes to a temporary file beside `to` that replaces it
    // only once the transfer has succeeded, so `to` never holds a partial
    // image: a failed or cancelled transfer leaves neither, and the temporary
    // files of downloads stopped before their end (a killed updater) are
    // removed before this one writes its own. Fails with CacheFolderError,
    // TransferError, DownloadError::downloadFailed for any status but 200, the
    // file system's error or CancellationError.
    ImageFile download(const QUrl& from, const std::filesystem::path& to, const Progress& progress = {},
        std::stop_token stopToken = {});

    // The cached image of the mode's download, opened, when its digest matches
    // the manifest's. It is used only as a regular file of the current user
    // that no one else may write, opened without following a link or waiting,
    // and its digest is read through that opening. Anything else at its name
    // (a file that does not match or cannot be read, a link, a named pipe) is
    // removed through the folder's descriptor. No cache folder, no cache: it is
    // not made here. Fails with CacheFolderError, or with
    // CancellationError, which leaves the file as it is.
    std::optional<ImageFile> cachedImage(const DownloadManifest& manifest, UpdateMode mode,
        std::stop_token stopToken = {});

    // Removes everything inside the cache folder through its descriptor,
    // never following a link; the folder stays. No folder, nothing to do.
    // Fails with CacheFolderError, or the file system's error when an item
    // cannot be removed.
    void clearCache();

    // Where the image at `source` is cached: the cache folder and the last
    // path component of the address. Fails with UpdateError::dmgInvalid when
    // that component is not a plain file name: "", ".", "..", or one that holds
    // a "/", which would reach outside the cache folder, or a control
    // character (a line feed, NUL), which no image's name holds.
    std::filesystem::path cacheFileURL(const QUrl& source) const;

    const Configuration& configuration() const { return configuration_; }

private:

    Configuration configuration_;
    LogFunction log_;
    std::mutex callMutex_;
};

} // namespace quarn::updater
