/*
 * Runs the download service against a local HTTPS server and checks the manifest fetch, the image
 * download and the cache on disk. The usual path is a manifest that names an image and its digest,
 * a lookup that hands out a cached file only if it matches, and otherwise a download into the
 * cache folder, where the next lookup finds it. The fixture shares one server, log store and cache
 * folder between these steps, and service calls are made off the main thread. Many tests compare
 * the whole log, so those that make several calls clear it in between.
 */
#include "updater/core/Services/DownloadService.h"

#include "core/Utils/AtomicFileWriter.h"
#include "testing/FileContent.h"
#include "testing/FileSizeLimit.h"
#include "testing/HeapInUse.h"
#include "testing/NamedPipe.h"
#include "testing/TemporaryDirectory.h"
#include "updater/core/Errors/CancellationError.h"
#include "updater/core/Errors/UpdateError.h"
#include "updater/core/Services/HashService.h"
#include "updater/core/tests/LocalHttpsServer.h"
#include "updater/core/tests/ServiceTestSupport.h"

#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <stop_token>
#include <thread>
#include <unistd.h>

namespace quarn::updater {
namespace {

namespace fs = std::filesystem;
using ::quarn::testing::contentOf;
using testing::loggedLines;
using testing::namesIn;
using ::quarn::testing::modeOf;
using testing::callOnWorkerThread;
using ::testing::ElementsAre;
using Response = testing::LocalHttpsServer::Response;

// A distinct byte pattern, so a misplaced block shows.
std::string imageBytes(std::size_t size)
{
    // The first term repeats after 256 bytes and the second raises it by one per 4096. Byte 0 is
    // 0, while byte 4096 is 28672 + 1 cut to eight bits, which is 1.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 4096) & 0xff);
    return bytes;
}

// Uses the updater's own hash service, so the cache tests check how digests are compared, not how
// they are computed.
std::string sha256Of(const fs::path& file)
{
    return HashService{}.hash(file, HashService::Algorithm::sha256);
}

class DownloadServiceTest : public ::testing::Test {
protected:
    DownloadServiceTest()
    {
        // Lines logged on a worker thread reach the store only through the main thread's events.
        testing::mainThreadApplication();
        // Three whole blocks of 1 MiB and a remainder of 123 bytes, so a download also has to
        // write a last block that is not full.
        image = folder / "served/image.dmg";
        ::quarn::testing::putFile(image, imageBytes(3 * 1048576 + 123));
        // Dropping the first three bytes makes this image begin with 21 instead of 0, so its
        // content and digest differ from the production image's and a mix-up shows.
        devImage = folder / "served/image-dev.dmg";
        ::quarn::testing::putFile(devImage, imageBytes(1048576 / 2 + 7).substr(3));
        server.route("/images/image.dmg", Response::fileContent(image));
        server.route("/images-dev/image-dev.dmg", Response::fileContent(devImage));
    }

    // The authority is a parameter so that a test can build a second client that distrusts the
    // server; address, cache folder and log stay the same.
    DownloadService makeService(const fs::path& trustedAuthority)
    {
        return DownloadService({.manifestURL = server.url("/manifest.json"),
                                   .cacheDirectory = cacheFolder,
                                   .certificateAuthorityFile = trustedAuthority},
            mainThreadLog(logStore));
    }

    // An empty production hash stands for the real digest of the served image. The development
    // base has no trailing slash and its entry has no version, both of which the parser accepts.
    std::string manifestJSON(const std::string& productionURL = "image.dmg", const std::string& devURL = "image-dev.dmg",
        const std::string& productionHash = "")
    {
        return R"({"base_url": ")" + server.url("/images/") + R"(", "base_url-dev": ")" + server.url("/images-dev")
            + R"(", "updaters-universal": {"quarn_tessel": {"url": ")" + productionURL + R"(", "hash-sha256": ")"
            + (productionHash.empty() ? sha256Of(image) : productionHash) + R"(", "version": "26.1"},
               "quarn_tessel-dev": {"url": ")" + devURL + R"(", "hash-sha256": ")" + sha256Of(devImage) + R"("}}})";
    }

    // Parsed from text without asking the server, so request counts hold only what the service
    // itself fetched.
    DownloadManifest manifest(const std::string& productionHash = "")
    {
        return DownloadManifest::parse(manifestJSON("image.dmg", "image-dev.dmg", productionHash));
    }

    // Where the cache lookup found an image it uses, looked up on a worker thread.
    std::optional<fs::path> lookUp(const DownloadManifest& current, UpdateMode mode, std::stop_token stop = {})
    {
        // A default stop token has no source behind it and can never ask for a stop, so tests that
        // do not cancel leave it out.
        const auto found = callOnWorkerThread([&] { return service.cachedImage(current, mode, stop); });
        return found ? std::optional(found->path()) : std::nullopt;
    }

    // A file in the cache as a download leaves it: the user's own, which only the user may change.
    fs::path putCached(const std::string& name, std::string_view bytes)
    {
        const fs::path file = ::quarn::testing::putFile(cacheFolder / name, bytes);
        // Sets the mode outright, so the umask of the test run has no say. The lookup accepts
        // 0644, as others may read the file but not write it.
        fs::permissions(file, fs::perms(0644));
        return file;
    }

    // The manifest's fetch fails as the user is told: "Failed to download update manifest".
    void expectManifestFetchFailed()
    {
        try {
            callOnWorkerThread([&] { return service.fetchManifest(); });
            ADD_FAILURE() << "the fetch succeeded";
        } catch (const DownloadError& error) {
            EXPECT_EQ(error.errorCase(), DownloadError::Case::manifestFetchFailed);
            EXPECT_STREQ(error.what(), "Failed to download update manifest");
        } catch (const std::exception& error) {
            // Catches the parser's and the transfer's errors too, so a wrong type is reported with
            // its text and the calling test goes on.
            ADD_FAILURE() << "failed with " << error.what();
        }
    }

    ::quarn::testing::TemporaryDirectory folder;
    testing::TestCertificateAuthority authority{folder / "authority"};
    // Did not certify the server. A client that trusts only this one must refuse the connection.
    testing::TestCertificateAuthority otherAuthority{folder / "other-authority"};
    testing::LocalHttpsServer server{authority};
    LogStore logStore{folder / "home"};
    // Not created here: the first download has to make it, and the test without a cache folder
    // relies on its absence.
    fs::path cacheFolder = folder / "var/tmp/QUARN_TESSEL_Updater/";
    fs::path image;
    fs::path devImage;
    // Declared last because makeService reads the server, the cache folder and the log store,
    // which must be constructed by then.
    DownloadService service = makeService(authority.certificateFile());
};

TEST_F(DownloadServiceTest, manifestIsFetchedParsedAndCountsItsDistinctImages)
{
    struct Case {
        std::string devURL;
        std::string countLine;
    };
    // Images are counted by their url: when both entries name image.dmg, the count is 1 although
    // there are two entries.
    for (const Case& c : {Case{"image-dev.dmg", "[INFO] Manifest parsed: 2 version(s)"},
             Case{"image.dmg", "[INFO] Manifest parsed: 1 version(s)"}}) {
        SCOPED_TRACE(c.devURL);
        logStore.clearLogLines();
        server.route("/manifest.json", Response::text(200, manifestJSON("image.dmg", c.devURL)));

        const DownloadManifest fetched = callOnWorkerThread([&] { return service.fetchManifest(); });

        EXPECT_EQ(fetched.productionDMG.version, "26.1");
        EXPECT_EQ(fetched.devDMG.url, c.devURL);
        EXPECT_THAT(loggedLines(logStore),
            ElementsAre("[INFO] Downloading manifest from: " + server.url("/manifest.json"), c.countLine));
    }
    // Two passes, two requests. A manifest kept from the first pass would leave the count at 1.
    EXPECT_EQ(server.requestCount("/manifest.json"), 2) << "the manifest is never cached";
}

TEST_F(DownloadServiceTest, manifestAnswerOtherThan200FailsTheFetch)
{
    // 201 and 204 are success codes as well, yet only 200 counts. The text given to the server is
    // a manifest that would parse, so the status alone must cause the failure.
    for (const int status : {204, 404, 403, 201}) {
        SCOPED_TRACE(status);
        server.route("/manifest.json", Response::text(status, manifestJSON()));
        expectManifestFetchFailed();
    }
}

TEST_F(DownloadServiceTest, manifestWithoutBaseAddressFailsWithTheParseMessage)
{
    server.route("/manifest.json", Response::text(200, R"({"base_url-dev": "https://x/"})"));
    try {
        callOnWorkerThread([&] { return service.fetchManifest(); });
        ADD_FAILURE() << "the fetch succeeded";
    } catch (const std::exception& error) {
        // A manifest that arrives but cannot be parsed keeps the parser's message; it is not
        // turned into the "Failed to download update manifest" of a failed fetch.
        EXPECT_STREQ(error.what(), "Missing 'base_url' at root");
    }
}

TEST_F(DownloadServiceTest, imageIsStreamedIntoAPrivateCacheFolderWithProgressEndingAtOne)
{
    const fs::path destination = cacheFolder / "image.dmg";
    std::vector<double> fractions;

    callOnWorkerThread([&] {
        service.download(QUrl(QString::fromStdString(server.url("/images/image.dmg"))), destination,
            [&](double fraction) { fractions.push_back(fraction); });
    });

    EXPECT_EQ(contentOf(destination), contentOf(image));
    EXPECT_THAT(namesIn(cacheFolder), ElementsAre("image.dmg")) << "no temporary file stays behind";
    // The folder did not exist before, so this is the mode the service creates it with: its owner
    // may enter, nobody else.
    EXPECT_EQ(modeOf(cacheFolder), 0700u);
    // One report per written block of 1 MiB, the last block's, then the final one.
    ASSERT_EQ(fractions.size(), 5u);
    EXPECT_TRUE(std::ranges::is_sorted(fractions));
    // The image has 3145851 bytes. The reports are about 0.333 and 0.667, then 3145728 / 3145851,
    // just below 1, then 1.0 when the last 123 bytes are written, and 1.0 once more at the end.
    EXPECT_DOUBLE_EQ(fractions.front(), 1048576.0 / (3 * 1048576 + 123));
    EXPECT_LT(fractions[2], 1.0);
    EXPECT_EQ(fractions[3], 1.0);
    EXPECT_EQ(fractions[4], 1.0);
    // The size in the log is counted in units of 1048576 bytes: 3145851 bytes give 3.0, where
    // decimal megabytes would give 3.1.
    EXPECT_THAT(loggedLines(logStore),
        ElementsAre("[INFO] Downloading: image.dmg", "[INFO] Download complete: image.dmg (3.0 MB)"));
}

TEST_F(DownloadServiceTest, downloadWithoutAnnouncedLengthReportsOnlyTheFinalFraction)
{
    // Without a length there is no total to divide by, so the blocks written on the way go
    // unreported. A caller must not rely on seeing a fraction below 1.
    server.route("/images/unsized.dmg", Response::fileContent(image).withoutLength());
    std::vector<double> fractions;

    callOnWorkerThread([&] {
        service.download(QUrl(QString::fromStdString(server.url("/images/unsized.dmg"))), cacheFolder / "unsized.dmg",
            [&](double fraction) { fractions.push_back(fraction); });
    });

    EXPECT_EQ(contentOf(cacheFolder / "unsized.dmg"), contentOf(image));
    EXPECT_THAT(fractions, ElementsAre(1.0));
}

TEST_F(DownloadServiceTest, existingFileAtTheDestinationIsReplaced)
{
    ::quarn::testing::putFile(cacheFolder / "image.dmg", "an older image");

    callOnWorkerThread([&] {
        service.download(QUrl(QString::fromStdString(server.url("/images/image.dmg"))), cacheFolder / "image.dmg");
    });

    EXPECT_EQ(contentOf(cacheFolder / "image.dmg"), contentOf(image));
}

// Every failed download leaves the destination as it was and no other file in
// the cache folder.
class FailedDownloadTest : public DownloadServiceTest {
protected:
    // An image already in place lets the tests tell a destination left alone from one that was
    // emptied, removed or half written.
    void SetUp() override { ::quarn::testing::putFile(cacheFolder / "image.dmg", "the previous image"); }

    void expectCacheUntouched()
    {
        EXPECT_EQ(contentOf(cacheFolder / "image.dmg"), "the previous image");
        EXPECT_THAT(namesIn(cacheFolder), ElementsAre("image.dmg"));
        // The line that announces the download is logged before the transfer; a second line would
        // mean success was logged or the failure was reported twice. Since the whole log is
        // counted, a test with several downloads must clear it before each.
        EXPECT_TRUE(loggedLines(logStore).size() == 1) << "only the opening line is logged";
    }

    void download(const std::string& address) { download(service, address); }

    void download(DownloadService& client, const std::string& address)
    {
        callOnWorkerThread([&] { client.download(QUrl(QString::fromStdString(address)), cacheFolder / "image.dmg"); });
    }
};

TEST_F(FailedDownloadTest, forbiddenImageFailsNamingTheFullAddress)
{
    server.route("/images/forbidden.dmg", Response::text(403, "<html>Forbidden</html>"));
    const std::string address = server.url("/images/forbidden.dmg");
    try {
        download(address);
        ADD_FAILURE() << "the download succeeded";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::downloadFailed);
        // The error carries the whole address, while the log lines name just the file.
        EXPECT_EQ(std::string(error.what()), "Download failed: " + address);
    }
    expectCacheUntouched();
}

TEST_F(FailedDownloadTest, transferThatEndsEarlyLeavesNoImage)
{
    // The connection ends after 1048581 bytes, one full block and 5 bytes more. Part of the image
    // has arrived by then, so the check below also covers the removal of what was written.
    server.route("/images/cut.dmg", Response::fileContent(image).cutAfterBytes(1048576 + 5));
    EXPECT_THROW(download(server.url("/images/cut.dmg")), TransferError);
    expectCacheUntouched();
}

TEST_F(FailedDownloadTest, fullDiskLeavesNoImage)
{
    try {
        // Writing past 1 MiB fails as it would on a full disk, though with the code for a file
        // that is too large. The limit belongs to the try block, so it has ended before the
        // handler and the checks that follow run.
        const ::quarn::testing::FileSizeLimit fullDisk(1048576);
        download(server.url("/images/image.dmg"));
        ADD_FAILURE() << "the download succeeded";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_too_large);
    }
    expectCacheUntouched();
}

TEST_F(FailedDownloadTest, serverCertifiedByAnotherAuthorityIsRefused)
{
    // Same server and same image as in the successful tests; only the trusted authority differs,
    // so the certificate must be the cause of the refusal.
    DownloadService distrusting = makeService(otherAuthority.certificateFile());
    try {
        download(distrusting, server.url("/images/image.dmg"));
        ADD_FAILURE() << "the download succeeded";
    } catch (const TransferError& error) {
        EXPECT_EQ(error.code(), CURLE_PEER_FAILED_VERIFICATION);
    }
    expectCacheUntouched();
    // With a good manifest on offer, a client that wrongly accepted the certificate would succeed
    // here and be counted below.
    server.route("/manifest.json", Response::text(200, manifestJSON()));
    EXPECT_THROW(callOnWorkerThread([&] { return distrusting.fetchManifest(); }), TransferError);
    EXPECT_EQ(server.requestCount("/manifest.json"), 0) << "no request passes a refused handshake";
}

TEST_F(FailedDownloadTest, onlyHttpsIsFollowedRedirectsIncluded)
{
    // Plain HTTP is tried in two ways: as the address itself, and as the target of a redirect that
    // starts on HTTPS. A check of the first address alone would let the second through.
    const std::string plainAddress = "http://127.0.0.1:" + std::to_string(server.port()) + "/images/image.dmg";
    server.route("/images/to-plain.dmg", Response::redirect(302, plainAddress));
    for (const std::string& address : {plainAddress, server.url("/images/to-plain.dmg")}) {
        SCOPED_TRACE(address);
        logStore.clearLogLines();
        try {
            download(address);
            ADD_FAILURE() << "the download succeeded";
        } catch (const TransferError& error) {
            EXPECT_EQ(error.code(), CURLE_UNSUPPORTED_PROTOCOL);
        }
        expectCacheUntouched();
    }
}

// A stop request ends a transfer that waits for data the server holds back,
// as a cancellation: the manifest's, and the image's, which leaves neither the
// image nor a part of it.
TEST_F(DownloadServiceTest, stopRequestEndsATransferWaitingForData)
{
    server.route("/manifest.json", Response::text(200, manifestJSON()).holdAfterBytes(10));
    // Held back only after more than one block of 1 MiB, so the stop comes when the image is
    // partly received, and the clean-up of its temporary file is tested too.
    server.route("/images/held.dmg", Response::fileContent(image).holdAfterBytes(1048576 + 10));
    struct Case {
        const char* transfer;
        std::function<void(std::stop_token)> start;
    };
    const Case cases[] = {
        {"manifest", [&](std::stop_token stop) { service.fetchManifest(std::move(stop)); }},
        {"image", [&](std::stop_token stop) {
             service.download(QUrl(QString::fromStdString(server.url("/images/held.dmg"))), cacheFolder / "image.dmg",
                 {}, std::move(stop));
         }},
    };
    int held = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transfer);
        std::stop_source stop;
        // Runs on its own thread, since the test itself must wait for the server and then ask for
        // the stop while the transfer is blocked.
        auto transfer = std::async(std::launch::async, c.start, stop.get_token());
        // The server counts held answers over the whole test, so the second case waits for 2.
        // Without this wait the stop could come before the transfer has begun, and a simple check
        // at the start would pass the test.
        ASSERT_TRUE(server.waitUntilHolding(++held));

        stop.request_stop();
        ASSERT_EQ(transfer.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the transfer goes on";
        // The exception thrown on the transfer's thread is kept in the future and thrown again by
        // get().
        EXPECT_THROW(transfer.get(), CancellationError);
    }
    EXPECT_TRUE(namesIn(cacheFolder).empty()) << "a part of the image stays behind";
}

TEST_F(DownloadServiceTest, httpsRedirectIsFollowed)
{
    // The target is an HTTPS address, which sets this apart from the refused redirect to plain
    // HTTP. The file takes the name of the destination passed in, not that of the address.
    server.route("/images/moved.dmg", Response::redirect(301, server.url("/images/image.dmg")));

    callOnWorkerThread([&] {
        service.download(QUrl(QString::fromStdString(server.url("/images/moved.dmg"))), cacheFolder / "image.dmg");
    });

    EXPECT_EQ(contentOf(cacheFolder / "image.dmg"), contentOf(image));
}

TEST_F(DownloadServiceTest, cachedImageWithMatchingDigestIsReusedWithoutARequest)
{
    putCached("image.dmg", contentOf(image));
    // Manifests may write the digest in capitals; the lookup has to compare it without regard to
    // letter case, or a good image would be removed and downloaded again.
    std::string upperCaseDigest = sha256Of(image);
    std::ranges::transform(upperCaseDigest, upperCaseDigest.begin(), [](unsigned char c) { return std::toupper(c); });

    EXPECT_EQ(lookUp(manifest(upperCaseDigest), UpdateMode::online), cacheFolder / "image.dmg");
    EXPECT_EQ(server.requestCount("/images/image.dmg"), 0);
    EXPECT_THAT(loggedLines(logStore), ElementsAre("[INFO] Cache hit: image.dmg"));
}

TEST_F(DownloadServiceTest, mismatchedCachedImageIsRemovedAndDownloadedAgain)
{
    std::string corrupted = contentOf(image);
    // One flipped bit leaves the size as it was, so only the digest can tell this file from the
    // good one.
    corrupted[1000] ^= 1;
    putCached("image.dmg", corrupted);
    const DownloadManifest current = manifest();

    // A mismatch is no error to the caller: the file is removed, a warning is logged and the
    // answer is the same as for an empty cache, which leads to a new download.
    EXPECT_EQ(lookUp(current, UpdateMode::offline), std::nullopt);
    EXPECT_FALSE(fs::exists(cacheFolder / "image.dmg"));
    EXPECT_THAT(loggedLines(logStore), ElementsAre("[WARNING] Removed corrupted cache: image.dmg"));

    logStore.clearLogLines();
    EXPECT_EQ(lookUp(current, UpdateMode::offline), std::nullopt);
    EXPECT_TRUE(loggedLines(logStore).empty()) << "no file, nothing to report";

    const QUrl source = current.downloadURL(UpdateMode::offline);
    // The destination comes from cacheFileURL, so the download writes to the very name the next
    // lookup reads.
    callOnWorkerThread([&] { service.download(source, service.cacheFileURL(source)); });
    EXPECT_EQ(server.requestCount("/images/image.dmg"), 1);
    // The downloaded file must pass the lookup's checks of owner, mode and digest, so a download
    // that left it writable to others would fail here.
    EXPECT_EQ(lookUp(current, UpdateMode::offline), cacheFolder / "image.dmg");
}

// A cancelled check says nothing of the file: it is kept for the next run.
TEST_F(DownloadServiceTest, cachedImageWhoseCheckIsCancelledStays)
{
    // A damaged image makes the test strict: a check that ran to its end would remove it, so the
    // file survives only if the cancellation is not taken for a mismatch.
    std::string corrupted = contentOf(image);
    corrupted[1000] ^= 1;
    putCached("image.dmg", corrupted);
    std::stop_source stop;
    stop.request_stop();

    EXPECT_THROW(lookUp(manifest(), UpdateMode::online, stop.get_token()), CancellationError);

    ASSERT_TRUE(fs::exists(cacheFolder / "image.dmg")) << "the cached image was removed";
    EXPECT_TRUE(contentOf(cacheFolder / "image.dmg") == corrupted) << "the cached image changed";
    EXPECT_TRUE(loggedLines(logStore).empty());
}

TEST_F(DownloadServiceTest, testerModeLooksForTheDevelopmentImage)
{
    putCached("image-dev.dmg", contentOf(devImage));
    // Its digest is wrong, so a lookup that also examined the production image would remove it. A
    // lookup may touch only the file of its own mode.
    putCached("image.dmg", "not the production image");

    EXPECT_EQ(lookUp(manifest(), UpdateMode::tester), cacheFolder / "image-dev.dmg");
    EXPECT_EQ(contentOf(cacheFolder / "image.dmg"), "not the production image");
}

TEST_F(DownloadServiceTest, cacheFileNameMustBeAPlainFileName)
{
    struct Case {
        std::string address;
        std::optional<std::string> name;
    };
    // The name is the last part of the path after percent-decoding, with a trailing slash ignored.
    // "a%2Fb.dmg" becomes "a/b.dmg" and would lead into another folder; the dot names would leave
    // the cache or mean the folder itself. Control characters are refused as well, up to U+0085: a
    // decoded line break could make one file name look like several log lines. Blanks, accents and
    // emoji are kept.
    const Case cases[] = {
        {"https://h/images/image.dmg", "image.dmg"},
        {"https://h/images/image.dmg/", "image.dmg"},
        {"https://h/images/my%20image.dmg", "my image.dmg"},
        {"https://h/images/..", std::nullopt},
        {"https://h/images/%2E%2E", std::nullopt},
        {"https://h/images/.", std::nullopt},
        {"https://h/images/a%2Fb.dmg", std::nullopt},
        {"https://h/", std::nullopt},
        {"https://h", std::nullopt},
        {"https://h/images/caf%C3%A9%20%F0%9F%8E%89.dmg", "café 🎉.dmg"},
        {"https://h/images/img%0A%5B2026-12-16T10:00:00Z%5D%20%5BINFO%5D%20done%0Ax.dmg", std::nullopt},
        {"https://h/images/img%0Dx.dmg", std::nullopt},
        {"https://h/images/img%09x.dmg", std::nullopt},
        {"https://h/images/img%00x.dmg", std::nullopt},
        {"https://h/images/img%1Bx.dmg", std::nullopt},
        {"https://h/images/img%7Fx.dmg", std::nullopt},
        {"https://h/images/img%C2%85x.dmg", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const QUrl address(QString::fromStdString(c.address));
        if (c.name) {
            EXPECT_EQ(service.cacheFileURL(address), cacheFolder / *c.name);
            continue;
        }
        try {
            service.cacheFileURL(address);
            ADD_FAILURE() << "the name was accepted";
        } catch (const UpdateError& error) {
            // A refused name is reported as an invalid disk image, not as a failed download.
            EXPECT_EQ(error.errorCase(), UpdateError::Case::dmgInvalid);
        }
    }
}

TEST_F(DownloadServiceTest, manifestNamingAParentFolderNeverTouchesIt)
{
    ::quarn::testing::putFile(cacheFolder / "keep.dmg", "kept");
    const auto hostile = DownloadManifest::parse(manifestJSON("..", "image-dev.dmg"));

    // cacheFileURL throws for such a name, but the lookup only answers that there is no image.
    // Nothing is removed, though a name of ".." would point at the folder above the cache.
    EXPECT_EQ(lookUp(hostile, UpdateMode::online), std::nullopt);
    EXPECT_EQ(contentOf(cacheFolder / "keep.dmg"), "kept");
    EXPECT_TRUE(fs::is_directory(folder / "var/tmp"));
    EXPECT_TRUE(loggedLines(logStore).empty());
}

TEST_F(DownloadServiceTest, clearingRemovesEverythingInsideTheCacheFolder)
{
    ::quarn::testing::putFile(cacheFolder / "image.dmg", "one");
    ::quarn::testing::putFile(cacheFolder / "image-dev.dmg", "two");
    ::quarn::testing::putFile(cacheFolder / "leftover/part", "three");

    // Takes files of whatever name along with a subfolder and its content; the cache folder itself
    // stays and can be used again.
    callOnWorkerThread([&] { service.clearCache(); });

    EXPECT_TRUE(fs::is_directory(cacheFolder));
    EXPECT_TRUE(namesIn(cacheFolder).empty());
    EXPECT_THAT(loggedLines(logStore), ElementsAre("[INFO] Download cache cleared"));
}

TEST_F(DownloadServiceTest, clearingFailsWhenAFileStandsInTheCacheFolderPlace)
{
    const fs::path entry = cacheFolder.parent_path(); // the folder's name without the trailing "/"
    ::quarn::testing::putFile(entry, "not a folder");

    // Unlike a missing folder, which is passed over in silence, something else in its place is an
    // error the user has to resolve.
    try {
        callOnWorkerThread([&] { service.clearCache(); });
        ADD_FAILURE() << "the clearing used the file";
    } catch (const CacheFolderError& refusal) {
        EXPECT_EQ(std::string(refusal.what()), "The download cache folder " + entry.string()
                + " is not a folder. To update, remove it, or update in Offline mode from a downloaded disk image "
                  "(DMG) file.");
    }

    EXPECT_EQ(contentOf(entry), "not a folder");
    EXPECT_TRUE(loggedLines(logStore).empty());
}

TEST_F(DownloadServiceTest, withoutACacheFolderLookupAndClearingDoNothing)
{
    // A missing folder is the normal state before the first download: neither call fails, logs or
    // creates it.
    EXPECT_EQ(lookUp(manifest(), UpdateMode::online), std::nullopt);
    callOnWorkerThread([&] { service.clearCache(); });

    EXPECT_FALSE(fs::exists(cacheFolder));
    EXPECT_TRUE(loggedLines(logStore).empty());
}

// The cache is used only as the user's own folder: a link in its place or
// another user's folder is refused by the lookup and the clearing alike, with
// nothing in it or behind it used, changed or removed, and a refusal that says
// whose it is and what the user can do, in place of the system's words.
TEST_F(DownloadServiceTest, cacheFolderThatIsALinkOrAnotherUsersIsRefusedAndLeftAsItIs)
{
    struct Case {
        const char* name;
        // Makes what stands at the cache folder's place; the folder whose
        // content must stay as it is.
        std::function<fs::path()> make;
        std::string refusal;
    };
    const std::string whatToDo = " or update in Offline mode from a downloaded disk image (DMG) file.";
    const fs::path cacheEntry = cacheFolder.parent_path(); // the folder's name, without its "/"
    const Case cases[] = {
        {"link to another folder",
            [&] {
                const fs::path documents = folder / "Documents";
                ::quarn::testing::putFile(documents / "image.dmg", contentOf(image));
                ::quarn::testing::putFile(documents / "Case 12/notes.txt", "notes");
                fs::create_directories(cacheEntry.parent_path());
                fs::create_directory_symlink(documents, cacheEntry);
                return documents;
            },
            "The download cache folder " + cacheEntry.string() + " is a symbolic link, not a folder. To update, remove it,"
                + whatToDo},
        {"another user's folder",
            [&] {
                putCached("image.dmg", contentOf(image));
                // Open to everybody, so the service could read and write here. The refusal must
                // therefore come from the owner and not from a failed access.
                fs::permissions(cacheEntry, fs::perms::all);
                for (const fs::path& path : {cacheEntry, cacheEntry / "image.dmg"})
                    EXPECT_EQ(::chown(path.c_str(), 65534, 65534), 0) << std::strerror(errno);
                return cacheEntry;
            },
            "The download cache folder " + cacheEntry.string() + " belongs to another account of this Mac (nobody), so "
                "this account cannot use it. To update, have an administrator remove it," + whatToDo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string_view(c.name) == "another user's folder" && ::geteuid() != 0)
            continue; // only the super-user gives a folder away
        fs::remove_all(folder / "Documents");
        // remove_all deletes a link without following it, so the folder behind the link of the
        // previous case is not reached this way; the line above removes it.
        fs::remove_all(cacheEntry);
        // For the link this is the folder it leads to, so the comparisons below would show files
        // removed or a mode changed through the link.
        const fs::path kept = c.make();
        const auto before = ::quarn::testing::folderContents(kept);
        const mode_t modeBefore = modeOf(kept);

        // Both calls meet the same folder one after the other. The second would no longer give the
        // same refusal if the first had removed or replaced what stands there.
        for (const auto& [call, use] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
                 {"lookup", [&] { lookUp(manifest(), UpdateMode::online); }},
                 {"clearing", [&] { callOnWorkerThread([&] { service.clearCache(); }); }}}) {
            try {
                use();
                ADD_FAILURE() << "the " << call << " used the folder";
            } catch (const CacheFolderError& refusal) {
                EXPECT_EQ(std::string(refusal.what()), c.refusal) << call;
            }
        }
        EXPECT_EQ(::quarn::testing::folderContents(kept), before);
        EXPECT_EQ(modeOf(kept), modeBefore);
        EXPECT_TRUE(loggedLines(logStore).empty());
    }
}

// A download stopped before its end (a killed updater, a power cut) leaves its
// partial image in a temporary file; the next download removes every such
// file before it writes its own. What has any other shape, or is not a file of
// the user's own, the updater did not make: it stays.
TEST_F(DownloadServiceTest, partialImagesOfStoppedDownloadsAreRemovedByTheNextDownload)
{
    const fs::path destination = cacheFolder / "image.dmg";
    // Of the temporary names made below, the one from 300 letters is longer than the 255 that
    // common file systems allow, so temporarySiblingPath has to shorten it. The clean-up must
    // still know the shortened form.
    fs::create_directories(cacheFolder);
    // As the stopped downloads of this image and of the development one named them.
    for (const fs::path& partial : {temporarySiblingPath(destination), temporarySiblingPath(cacheFolder / "image-dev.dmg"),
             temporarySiblingPath(cacheFolder / std::string(300, 'n'))})
        ::quarn::testing::putFile(partial, imageBytes(1048576 + 5));
    // Each of these misses the shape ".name.number-number.tmp" in one respect: no leading dot, no
    // numbers, a single number, a letter among the digits, something after ".tmp", or no name
    // between the dots. The last is an ordinary file.
    std::vector<std::string> kept{"image.dmg.123-4.tmp", ".image.dmg.tmp", ".image.dmg.123.tmp",
        ".image.dmg.12a-4.tmp", ".image.dmg.123-4.tmp.part", ".123-4.tmp", "notes.txt"};
    for (const std::string& name : kept)
        ::quarn::testing::putFile(cacheFolder / name, "the user's");
    // From here on the names have exactly the right shape; a folder, a link and another account's
    // file are spared for what they are.
    kept.push_back(".image.dmg.55-1.tmp");
    fs::create_directory(cacheFolder / kept.back());
    kept.push_back(".image.dmg.56-1.tmp");
    fs::create_symlink(folder / "served", cacheFolder / kept.back());
    if (::geteuid() == 0) {
        kept.push_back(".image.dmg.57-1.tmp");
        ::quarn::testing::putFile(cacheFolder / kept.back(), "another account's");
        EXPECT_EQ(::chown((cacheFolder / kept.back()).c_str(), 65534, 65534), 0) << std::strerror(errno);
    }

    callOnWorkerThread([&] {
        service.download(QUrl(QString::fromStdString(server.url("/images/image.dmg"))), destination);
    });

    EXPECT_EQ(contentOf(destination), contentOf(image));
    kept.push_back("image.dmg");
    // namesIn lists the folder in sorted order, so the expected names are sorted before the two
    // are compared.
    std::ranges::sort(kept);
    EXPECT_EQ(namesIn(cacheFolder), kept);
    EXPECT_EQ(contentOf(cacheFolder / "notes.txt"), "the user's");
}

// The user's own folder, once open to others, is narrowed before it is used:
// no other account may then add or replace an image in it.
TEST_F(DownloadServiceTest, ownCacheFolderOpenToOthersIsNarrowedBeforeItIsUsed)
{
    // The image keeps its mode of 0644 and stays acceptable; only the folder around it is too
    // open. Such a folder is corrected and used, whereas another account's folder is refused.
    putCached("image.dmg", contentOf(image));
    fs::permissions(cacheFolder, fs::perms::all);

    EXPECT_EQ(lookUp(manifest(), UpdateMode::online), cacheFolder / "image.dmg");
    EXPECT_EQ(modeOf(cacheFolder), 0700u);
}

// Only a regular file of the user's own that no one else may change is an
// image the cache hands out. Anything else at its name, however good its
// bytes, is not used, never read through a link or waited on, and removed
// through the folder: the link itself, not what it leads to.
TEST_F(DownloadServiceTest, onlyAnImageOfTheUsersOwnIsUsedAndAnythingElseAtItsNameIsRemoved)
{
    // Holds the right bytes outside the cache, so a lookup that followed the link would find a
    // matching digest. The link must be rejected for being one.
    const fs::path elsewhere = folder / "elsewhere/image.dmg";
    struct Case {
        const char* name;
        std::function<void(const fs::path& cached)> make;
        bool needsSuperUser = false;
    };
    const Case cases[] = {
        {"link to a matching image", [&](const fs::path& cached) { fs::create_symlink(elsewhere, cached); }},
        {"named pipe", [](const fs::path& cached) { ::quarn::testing::makeNamedPipe(cached); }},
        {"matching image others may write",
            [&](const fs::path& cached) {
                putCached(cached.filename(), contentOf(image));
                // The digest matches now, but others could change the file after the check, so the
                // mode alone rules it out.
                fs::permissions(cached, fs::perms(0666));
            }},
        {"matching image of another user",
            [&](const fs::path& cached) {
                putCached(cached.filename(), contentOf(image));
                EXPECT_EQ(::chown(cached.c_str(), 65534, 65534), 0) << std::strerror(errno);
            },
            true},
    };
    ::quarn::testing::putFile(elsewhere, contentOf(image));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsSuperUser && ::geteuid() != 0)
            continue; // only the super-user gives a file away
        const fs::path cached = cacheFolder / "image.dmg";
        fs::remove_all(cacheFolder);
        fs::create_directories(cacheFolder);
        c.make(cached);
        logStore.clearLogLines();

        // Started with std::async because the test needs a future it can wait on for a limited
        // time: opening a named pipe for reading blocks until a writer appears.
        auto lookup = std::async(std::launch::async, [&] { return service.cachedImage(manifest(), UpdateMode::online); });
        // A lookup stuck on the pipe is let go (its reader sees the end) and fails.
        EXPECT_TRUE(::quarn::testing::readyWithin(lookup, cached, std::chrono::seconds(20))) << "the lookup waited";
        EXPECT_FALSE(lookup.get().has_value()) << "used";
        QCoreApplication::processEvents(); // the log lines, sent to the main thread
        EXPECT_THAT(loggedLines(logStore), ElementsAre("[WARNING] Removed corrupted cache: image.dmg"));
        // Asks about the entry itself. A plain exists() follows links and would report on the
        // target instead.
        EXPECT_FALSE(fs::exists(fs::symlink_status(cached))) << "left in the cache";
        EXPECT_EQ(contentOf(elsewhere), contentOf(image)) << "what the link leads to was changed";
    }
}

// A manifest takes a few hundred bytes. One that does not end is read no
// further than a bound far above that and refused, so the updater's memory
// stays bounded whatever the server sends.
TEST_F(DownloadServiceTest, manifestLongerThanAnyIsRefusedOnceItsBoundIsRead)
{
    constexpr std::uint64_t endless = 64u << 20; // as far as a reader that never stops would get
    // Blanks are white space in JSON, so no part of the body is a syntax error that could end the
    // reading early.
    server.route("/manifest.json", Response::repeated(std::string(64 * 1024, ' '), endless));
    const std::size_t heapBefore = ::quarn::testing::heapInUse();
    // Atomic because the sampling thread writes it while the test may read it. Only that thread
    // stores to it, so reading the old peak and storing the larger one loses no update.
    std::atomic<std::size_t> heapPeak = heapBefore;
    std::atomic<bool> fetching = true;
    std::thread sampler([&] {
        while (fetching) {
            heapPeak = std::max<std::size_t>(heapPeak, ::quarn::testing::heapInUse());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    expectManifestFetchFailed();
    // The sampler has to end and be joined before the peak is read, and a thread still joinable at
    // the end of its scope would end the program. The fetch helper turns failures into test
    // failures instead of throwing, so this line is reached.
    fetching = false;
    sampler.join();

    // What the server got out before the client stopped taking it: the bound,
    // and what the sockets of the two ends hold.
    const auto sent = server.bodyBytesSent("/manifest.json");
    ASSERT_TRUE(sent) << "the server is still sending";
    // The 16 MiB on top allow for what the sockets buffered after the client stopped reading; the
    // offered body is 64 MiB.
    EXPECT_LT(*sent, DownloadService::largestManifest + (16u << 20)) << "the reading went on past the bound";
    EXPECT_LT(heapPeak - heapBefore, 16u << 20) << "bytes held at once while reading the manifest";
}

} // namespace
} // namespace quarn::updater
