#include "updater/core/Services/DownloadService.h"

#include "updater/core/Errors/CancellationError.h"
#include "updater/core/Errors/UpdateError.h"
#include "updater/core/Services/HashService.h"
#include "updater/core/Services/PrivateFolder.h"

#include "core/Utils/AtomicFileWriter.h"
#include "core/Utils/ControlCharacters.h"
#include "core/Utils/RunFolder.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

namespace quarn::updater {
namespace {

using CurlHandle = std::unique_ptr<CURL, decltype([](CURL* curl) { curl_easy_cleanup(curl); })>;
using CurlMultiHandle = std::unique_ptr<CURLM, decltype([](CURLM* multi) { curl_multi_cleanup(multi); })>;

// One easy handle per request: a fresh session each time, as the service keeps
// no connection between calls.
CurlHandle makeHandle()
{
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    CurlHandle curl(initialised == CURLE_OK ? curl_easy_init() : nullptr);
    if (!curl)
        throw TransferError(CURLE_FAILED_INIT, "cannot start a network transfer");
    return curl;
}

// A plain GET over https only, redirects included, with the certificate and
// host name checked against the configured authorities. No data for
// `requestTimeout` ends the transfer, as does `total` when given.
void configureRequest(CURL* curl, const std::string& url, const DownloadService::Configuration& configuration,
    char* errorBuffer, std::optional<std::chrono::seconds> total)
{
    const long stall = static_cast<long>(DownloadService::requestTimeout.count());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 16L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (configuration.certificateAuthorityFile)
        curl_easy_setopt(curl, CURLOPT_CAINFO, configuration.certificateAuthorityFile->c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, stall);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stall);
    if (total)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(total->count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    errorBuffer[0] = '\0';
}

[[noreturn]] void throwTransferError(CURLcode code, const char* errorBuffer)
{
    throw TransferError(code, errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code));
}

// The transfer's own handle on a multi handle for as long as it runs.
class RunningTransfer {
public:
    RunningTransfer(CURLM* multi, CURL* curl) : multi_(multi), curl_(curl)
    {
        if (curl_multi_add_handle(multi_, curl_) != CURLM_OK)
            throw TransferError(CURLE_FAILED_INIT, "cannot start a network transfer");
    }
    ~RunningTransfer() { curl_multi_remove_handle(multi_, curl_); }
    RunningTransfer(const RunningTransfer&) = delete;
    RunningTransfer& operator=(const RunningTransfer&) = delete;

private:
    CURLM* multi_;
    CURL* curl_;
};

// Runs the transfer to its end. A stop request ends it at once, also while it
// waits for data, with CancellationError: the wait is woken rather than
// looked at again after the next data or time-out.
CURLcode performUnlessStopped(CURL* curl, const std::stop_token& stopToken)
{
    throwIfCancelled(stopToken);
    const CurlMultiHandle multi(curl_multi_init());
    if (!multi)
        throw TransferError(CURLE_FAILED_INIT, "cannot start a network transfer");
    const RunningTransfer transfer(multi.get(), curl);
    const std::stop_callback wake(stopToken, [&multi] { curl_multi_wakeup(multi.get()); });
    for (int running = 1; running > 0;) {
        throwIfCancelled(stopToken);
        CURLMcode code = curl_multi_perform(multi.get(), &running);
        if (code == CURLM_OK && running > 0)
            code = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
        if (code != CURLM_OK)
            throw TransferError(CURLE_FAILED_INIT, curl_multi_strerror(code));
    }
    int waiting = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &waiting))
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
            return message->data.result;
    return CURLE_FAILED_INIT;
}

long responseCode(CURL* curl)
{
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

std::string lowercased(std::string text)
{
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The address's last path component, decoded: what a cached image is named
// after. A trailing "/" is not a component of its own; the root path is "/".
std::string lastPathComponent(const QUrl& url)
{
    QString path = url.path(QUrl::FullyEncoded);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path == u"/")
        return "/";
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    return QUrl::fromPercentEncoding(last.toUtf8()).toStdString();
}

// A name the cache folder can hold and the log can show on one line.
bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && !holdsControlCharacter(name);
}

// The image's bytes on their way to disk: gathered into one fixed block and
// written a block at a time into a temporary file beside the destination,
// which is removed unless the finished file is moved into place.
class ImageReceiver {
public:
    ImageReceiver(const std::filesystem::path& destination, const DownloadService::Progress& progress)
        : progress_(progress), block_(DownloadService::writeBlockSize), file_(destination)
    {
    }

    ImageReceiver(const ImageReceiver&) = delete;
    ImageReceiver& operator=(const ImageReceiver&) = delete;

    static std::size_t receive(char* data, std::size_t size, std::size_t count, void* receiver)
    {
        return static_cast<ImageReceiver*>(receiver)->append(data, size * count);
    }

    void attach(CURL* curl) { curl_ = curl; }

    const std::error_code& writeFailure() const { return writeFailure_; }

    // Writes what is left and moves the complete file to `destination`,
    // replacing whatever file was there in one step. No fsync: it would double
    // the time of a multi-gigabyte download, and a file cut short by a crash
    // is caught by the digest check before any use.
    void finish()
    {
        if (!flush())
            throw std::filesystem::filesystem_error("cannot write the download", file_.destination(), writeFailure_);
        file_.commit();
    }

private:
    std::size_t append(const char* data, std::size_t size)
    {
        // The body of a refused answer is read and dropped; only a 200 counts.
        if (responseCode(curl_) != 200)
            return size;
        std::size_t taken = 0;
        while (taken < size) {
            const std::size_t room = block_.size() - filled_;
            const std::size_t part = std::min(room, size - taken);
            std::copy_n(data + taken, part, block_.data() + filled_);
            filled_ += part;
            taken += part;
            if (filled_ == block_.size() && !flush())
                return 0; // ends the transfer with a write error
        }
        return size;
    }

    bool flush()
    {
        // Called from curl's C code, which an exception must not cross.
        try {
            file_.write({block_.data(), filled_});
        } catch (const std::filesystem::filesystem_error& failure) {
            writeFailure_ = failure.code();
            return false;
        }
        received_ += filled_;
        const bool hadData = filled_ > 0;
        filled_ = 0;
        curl_off_t expected = -1;
        curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        if (hadData && progress_ && expected >= 1)
            progress_(static_cast<double>(received_) / static_cast<double>(expected));
        return true;
    }

    const DownloadService::Progress& progress_;
    std::vector<char> block_;
    std::size_t filled_ = 0;
    std::uint64_t received_ = 0;
    CURL* curl_ = nullptr;
    AtomicFileWriter file_;
    std::error_code writeFailure_;
};

// The manifest's body, read no further than its bound.
struct ManifestBody {
    std::string text;
    bool tooLong = false;

    static std::size_t receive(char* data, std::size_t size, std::size_t count, void* body)
    {
        auto& manifest = *static_cast<ManifestBody*>(body);
        if (size * count > DownloadService::largestManifest - manifest.text.size()) {
            manifest.tooLong = true;
            return 0; // ends the transfer
        }
        manifest.text.append(data, size * count);
        return size * count;
    }
};

// The image `file` of the open cache folder as the cache may hand it out: a
// regular file of the current user that no other account may write, which
// could change it between its check and its use. It is opened without
// following a link or waiting (a named pipe opens at once); none otherwise.
std::optional<ImageFile> openOwnImage(const FileDescriptor& folder, const std::filesystem::path& file)
{
    std::error_code failure;
    std::optional<RegularFile> opened =
        RegularFile::openIn(folder.get(), file.filename().string(), RegularFile::Links::refuse, failure);
    struct stat status {};
    if (!opened || ::fstat(opened->descriptor(), &status) != 0 || status.st_uid != ::geteuid()
        || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::nullopt;
    return ImageFile(std::move(*opened), file);
}

// What the user is told of a cache folder the update cannot use: what stands
// in its place, whose it is, and what to do, since this account cannot go on.
std::string cacheFolderRefusal(const RefusedFolderError& refused)
{
    const bool theirs = refused.owner() != ::geteuid();
    const std::string theirAccount = "another account of this Mac (" + refused.ownerName() + ")";
    std::string what;
    switch (refused.reason()) {
    case RefusedFolderError::Reason::anotherAccountsFolder:
        what = "belongs to " + theirAccount + ", so this account cannot use it.";
        break;
    case RefusedFolderError::Reason::symbolicLink:
        what = "is a symbolic link" + (theirs ? " made by " + theirAccount : std::string()) + ", not a folder.";
        break;
    case RefusedFolderError::Reason::notAFolder:
        what = "is not a folder" + (theirs ? " but a file of " + theirAccount : std::string()) + ".";
        break;
    }
    return "The download cache folder " + refused.folder().string() + " " + what + " To update, "
        + (theirs ? "have an administrator remove it" : "remove it")
        + ", or update in Offline mode from a downloaded disk image (DMG) file.";
}

// The cache folder, opened as openPrivateFolder opens it (made first when
// `make`), or the refusal as the user is told it.
std::optional<FileDescriptor> openCacheFolder(const std::filesystem::path& folder, bool make)
{
    try {
        return make ? createPrivateFolder(folder) : openPrivateFolder(folder);
    } catch (const RefusedFolderError& refused) {
        throw CacheFolderError(cacheFolderRefusal(refused));
    }
}

// Removes the partial images that downloads stopped before their end (a
// `kill -9`, a power cut) left in the open cache folder: only regular files of
// the user's own with the temporary files' shape. One updater runs per Mac, so
// none of them is still being written. One that stays is only space taken,
// and the next download tries again.
void removeStoppedDownloads(const FileDescriptor& folder, const std::filesystem::path& folderPath)
{
    for (const std::string& name : folderEntries(folder, folderPath)) {
        struct stat status {};
        if (isTemporarySiblingName(name) && ::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
            ::unlinkat(folder.get(), name.c_str(), 0);
    }
}

} // namespace

DownloadError::DownloadError(Case errorCase, const std::string& description)
    : std::runtime_error(description), case_(errorCase)
{
}

DownloadError DownloadError::downloadFailed(const std::string& address)
{
    return {Case::downloadFailed, "Download failed: " + address};
}

DownloadError DownloadError::manifestFetchFailed()
{
    return {Case::manifestFetchFailed, "Failed to download update manifest"};
}

DownloadError DownloadError::hashVerificationFailed()
{
    return {Case::hashVerificationFailed, "Downloaded file hash verification failed"};
}

DownloadService::DownloadService(Configuration configuration, LogFunction log)
    : configuration_(std::move(configuration)), log_(std::move(log))
{
}

DownloadManifest DownloadService::fetchManifest(std::stop_token stopToken)
{
    const std::lock_guard lock(callMutex_);
    log_("Downloading manifest from: " + configuration_.manifestURL, QLogger::LogLevel::info);

    CurlHandle curl = makeHandle();
    char errorBuffer[CURL_ERROR_SIZE];
    configureRequest(curl.get(), configuration_.manifestURL, configuration_, errorBuffer, std::nullopt);
    ManifestBody body;
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &ManifestBody::receive);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    const CURLcode result = performUnlessStopped(curl.get(), stopToken);
    if (body.tooLong)
        throw DownloadError::manifestFetchFailed();
    if (result != CURLE_OK)
        throwTransferError(result, errorBuffer);
    if (responseCode(curl.get()) != 200)
        throw DownloadError::manifestFetchFailed();

    DownloadManifest manifest = DownloadManifest::parse(body.text);
    const int versions = manifest.productionDMG.url == manifest.devDMG.url ? 1 : 2;
    log_("Manifest parsed: " + std::to_string(versions) + " version(s)", QLogger::LogLevel::info);
    return manifest;
}

ImageFile DownloadService::download(const QUrl& from, const std::filesystem::path& to, const Progress& progress,
    std::stop_token stopToken)
{
    const std::lock_guard lock(callMutex_);
    log_("Downloading: " + lastPathComponent(from), QLogger::LogLevel::info);
    const FileDescriptor folder = std::move(*openCacheFolder(to.parent_path(), true));
    removeStoppedDownloads(folder, to.parent_path());

    ImageReceiver receiver(to, progress);
    CurlHandle curl = makeHandle();
    receiver.attach(curl.get());
    char errorBuffer[CURL_ERROR_SIZE];
    const std::string address = from.toString(QUrl::FullyEncoded).toStdString();
    configureRequest(curl.get(), address, configuration_, errorBuffer, resourceTimeout);
    curl_easy_setopt(curl.get(), CURLOPT_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &ImageReceiver::receive);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &receiver);

    if (const CURLcode result = performUnlessStopped(curl.get(), stopToken); result != CURLE_OK) {
        if (receiver.writeFailure())
            throw std::filesystem::filesystem_error("cannot write the download", to, receiver.writeFailure());
        throwTransferError(result, errorBuffer);
    }
    if (responseCode(curl.get()) != 200)
        throw DownloadError::downloadFailed(address);
    receiver.finish();

    std::optional<ImageFile> image = openOwnImage(folder, to);
    if (!image)
        throw std::filesystem::filesystem_error("the download is not a file of the user's own", to,
            std::make_error_code(std::errc::operation_not_permitted));
    struct stat status {};
    char megabytes[32];
    std::snprintf(megabytes, sizeof megabytes, "%.1f",
        ::fstat(image->descriptor(), &status) != 0 ? 0.0 : static_cast<double>(status.st_size) / 1048576.0);
    log_("Download complete: " + to.filename().string() + " (" + megabytes + " MB)", QLogger::LogLevel::info);
    if (progress)
        progress(1.0);
    return std::move(*image);
}

std::optional<ImageFile> DownloadService::cachedImage(const DownloadManifest& manifest, UpdateMode mode,
    std::stop_token stopToken)
{
    const std::lock_guard lock(callMutex_);
    std::filesystem::path candidate;
    try {
        candidate = cacheFileURL(manifest.downloadURL(mode));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Not made here: no cache folder, no cache.
    const std::optional<FileDescriptor> folder = openCacheFolder(configuration_.cacheDirectory, false);
    const std::string name = candidate.filename().string();
    struct stat entry {};
    if (!folder || ::fstatat(folder->get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;

    std::optional<ImageFile> image = openOwnImage(*folder, candidate);
    std::optional<std::string> digest;
    try {
        if (image)
            digest = HashService{.bufferSize = 1048576}.hash(image->descriptor(), candidate,
                HashService::Algorithm::sha256, {}, stopToken);
    } catch (const CancellationError&) {
        throw; // says nothing of the file, which stays
    } catch (const std::exception&) {
        // A file that cannot be read is treated as corrupt.
    }
    if (digest && lowercased(*digest) == lowercased(manifest.entry(mode).sha256Hash)) {
        log_("Cache hit: " + name, QLogger::LogLevel::info);
        return image;
    }
    try {
        removeFolderEntry(*folder, name, configuration_.cacheDirectory);
    } catch (const std::exception&) {
        // The warning below is all the caller learns either way.
    }
    log_("Removed corrupted cache: " + name, QLogger::LogLevel::warning);
    return std::nullopt;
}

void DownloadService::clearCache()
{
    const std::lock_guard lock(callMutex_);
    const std::filesystem::path& folderPath = configuration_.cacheDirectory;
    const std::optional<FileDescriptor> folder = openCacheFolder(folderPath, false);
    if (!folder)
        return;
    for (const std::string& name : folderEntries(*folder, folderPath))
        removeFolderEntry(*folder, name, folderPath);
    log_("Download cache cleared", QLogger::LogLevel::info);
}

std::filesystem::path DownloadService::cacheFileURL(const QUrl& source) const
{
    const std::string name = lastPathComponent(source);
    if (!isPlainFileName(name))
        throw UpdateError::dmgInvalid(source.toString(QUrl::FullyEncoded).toStdString());
    return configuration_.cacheDirectory / name;
}

} // namespace quarn::updater
