/*
 * Drives the asynchronous file cache with real files in a temporary folder and checks its copies,
 * progress reports and failures. The fixture makes the test thread the main thread by installing a
 * queue as the executor. cache() starts a task, drains that queue until the task ends and returns
 * what the callbacks recorded as an Outcome. cachedFile() and failure() unpack an Outcome and also
 * require exactly one completion. The sources lie outside `out`, so whatever is found below `out`
 * came from the service.
 */
#include "core/Services/FileCacheService.h"
#include "core/Utils/MainThread.h"
#include "core/tests/CapturedLog.h"
#include "testing/FileContent.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using quarn::testing::contentOf;
using quarn::testing::putFile;
using quarn::testing::TemporaryDirectory;

// Every regular file below the folder, temporary ones included.
std::vector<fs::path> filesBelow(const fs::path& folder)
{
    // A recursive iterator throws on a missing folder, so a folder that was not created counts as
    // holding no files. Entries come in no fixed order: compare the result with at most one
    // expected path.
    std::vector<fs::path> files;
    if (fs::exists(folder))
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    return files;
}

// The test thread is the main thread: progress reports wait in `queue` until
// the test runs them.
class FileCacheServiceTest : public ::testing::Test {
protected:
    // `result` stays empty when no completion arrives, as after a cancel, and `completions`
    // exposes a callback that runs twice.
    struct Outcome {
        std::vector<double> progress;
        std::optional<FileCacheService::Result> result;
        int completions = 0;
    };

    void SetUp() override { mainThread::setExecutor(queue); }
    // Unset again so that no later test posts to this fixture's queue.
    void TearDown() override { mainThread::setExecutor(nullptr); }

    fs::path put(const fs::path& relative, std::string_view content) { return putFile(folder / relative, content); }

    // Runs the cache call to its end, draining the main thread's queue meanwhile.
    // `onProgress` runs on the test thread after each report is recorded.
    Outcome cache(std::optional<fs::path> file, std::function<void(FileCacheTask&)> onProgress = {})
    {
        auto outcome = std::make_shared<Outcome>();
        // Filled when cacheFileAsync returns. Reports wait in the queue until the loop below runs
        // them, so `*task` is set before `onProgress` uses it.
        std::optional<FileCacheTask> task;
        task = service.cacheFileAsync(
            std::move(file), folder / "out",
            [&](double fraction) {
                EXPECT_TRUE(queue->isMainThread());
                outcome->progress.push_back(fraction);
                if (onProgress)
                    onProgress(*task);
            },
            // Runs on the task's thread; the task's end makes it visible here.
            [outcome](const FileCacheService::Result& result) {
                outcome->result = result;
                ++outcome->completions;
            });
        // The wait is bounded so that the loop checks the task again even when no report comes, as
        // with an empty file.
        while (!task->isFinished())
            queue->runNext(std::chrono::milliseconds(20));
        // Picks up reports posted between the last runNext and the end of the task.
        queue->runPending();
        return *outcome;
    }

    // Fails the test without stopping it and returns an empty path when the outcome holds no path,
    // so the caller's own checks still run.
    static fs::path cachedFile(const Outcome& outcome)
    {
        EXPECT_EQ(outcome.completions, 1);
        if (!outcome.result || !std::holds_alternative<fs::path>(*outcome.result)) {
            ADD_FAILURE() << "no cached file";
            return {};
        }
        return std::get<fs::path>(*outcome.result);
    }

    static std::exception_ptr failure(const Outcome& outcome)
    {
        EXPECT_EQ(outcome.completions, 1);
        if (!outcome.result || !std::holds_alternative<std::exception_ptr>(*outcome.result)) {
            ADD_FAILURE() << "no failure";
            return {};
        }
        return std::get<std::exception_ptr>(*outcome.result);
    }

    // Members are destroyed in reverse order: the service goes first, then the queue, and the
    // folder is deleted last.
    TemporaryDirectory folder;
    std::shared_ptr<MainThreadQueue> queue = std::make_shared<MainThreadQueue>();
    FileCacheService service;
};

TEST_F(FileCacheServiceTest, CopiesInWholeChunksReportingProgressOnTheMainThread)
{
    const std::string content(1024 * 1024, 'q');
    const auto outcome = cache(put("evidence/disk.img", content));
    const fs::path copy = cachedFile(outcome);
    // 1 MiB with reports at exactly 0.5 and 1.0 means two chunks of 512 KiB.
    EXPECT_EQ(outcome.progress, (std::vector<double>{0.5, 1.0}));
    EXPECT_EQ(copy.filename(), "disk.img");
    // Two levels up, because each copy sits in an entry folder of its own:
    // out/Cache/<entry>/disk.img.
    EXPECT_EQ(copy.parent_path().parent_path(), folder / "out" / "Cache");
    EXPECT_EQ(contentOf(copy), content);
    EXPECT_EQ(filesBelow(folder / "out"), std::vector<fs::path>{copy}) << "no temporary file stays";
}

TEST_F(FileCacheServiceTest, AnEmptyFileIsCachedWithoutProgress)
{
    const auto outcome = cache(put("empty.txt", ""));
    EXPECT_TRUE(outcome.progress.empty());
    EXPECT_EQ(contentOf(cachedFile(outcome)), "");
}

TEST_F(FileCacheServiceTest, SameNamedFilesFromTwoFoldersGetTwoEntries)
{
    // The entry folder has to depend on more than the file name, or the second copy would take the
    // place of the first.
    const fs::path first = cachedFile(cache(put("a/report.pdf", "first")));
    const fs::path second = cachedFile(cache(put("b/report.pdf", "second")));
    EXPECT_NE(first, second);
    EXPECT_EQ(first.filename(), "report.pdf");
    EXPECT_EQ(second.filename(), "report.pdf");
    EXPECT_EQ(contentOf(first), "first");
    EXPECT_EQ(contentOf(second), "second");
}

TEST_F(FileCacheServiceTest, ACachedCopyIsReusedUntilTheSourceChanges)
{
    const fs::path source = put("notes.txt", "one");
    const fs::path copy = cachedFile(cache(source));
    const auto again = cache(source);
    EXPECT_EQ(cachedFile(again), copy);
    // No report means that nothing was copied the second time.
    EXPECT_TRUE(again.progress.empty());
    EXPECT_NE(quarn::testing::capturedLog().find("FileCacheService → File already cached at " + copy.string()),
              std::string::npos);

    put("notes.txt", "changed");
    // Moving the time on by five seconds makes the change visible even if both writes got the same
    // timestamp; the size also grows from 3 to 7 bytes.
    fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(5));
    const fs::path fresh = cachedFile(cache(source));
    EXPECT_NE(fresh, copy);
    EXPECT_EQ(contentOf(fresh), "changed");
}

TEST_F(FileCacheServiceTest, ACancelledCopyLeavesNoFileAndNeverCompletes)
{
    // Three full buffers, cancelled from the first report: one third is recorded, and no later
    // chunk may report or complete.
    const auto outcome = cache(put("big.bin", std::string(3 * FileCacheService::bufferSize, 'b')),
                               [](FileCacheTask& task) { task.cancel(); });
    EXPECT_EQ(outcome.progress, std::vector<double>{1.0 / 3.0});
    EXPECT_EQ(outcome.completions, 0);
    EXPECT_TRUE(filesBelow(folder / "out").empty());
    EXPECT_NE(quarn::testing::capturedLog().find("FileCacheService → Copy cancelled"), std::string::npos);
}

TEST_F(FileCacheServiceTest, FailuresReachTheCompletionWithTheirTexts)
{
    const auto noFile = cache(std::nullopt);
    try {
        // rethrow_exception does not return, so the checks in the handler cannot be skipped
        // silently; an error of another type escapes and fails the test.
        std::rethrow_exception(failure(noFile));
    } catch (const FileServiceError& error) {
        EXPECT_EQ(error.domain(), "FileCacheService");
        EXPECT_EQ(error.code(), 1);
        EXPECT_STREQ(error.what(), "fileURL is nil");
    }
    // Checked before the next calls, which do name a file.
    EXPECT_FALSE(fs::exists(folder / "out")) << "no folder without a file";

    try {
        std::rethrow_exception(failure(cache(folder / "missing.bin")));
    } catch (const FileServiceError& error) {
        EXPECT_EQ(error.code(), 2);
        EXPECT_STREQ(error.what(), "Unable to open file streams");
    }
    EXPECT_NE(quarn::testing::capturedLog().find("FileCacheService → Failed to cache file: Unable to open file streams"),
              std::string::npos);

    // A folder opens but fails its first read: an error, never an empty copy.
    fs::create_directories(folder / "unreadable");
    EXPECT_THROW(std::rethrow_exception(failure(cache(folder / "unreadable"))), fs::filesystem_error);
    // Covers all three failed calls, temporary files included.
    EXPECT_TRUE(filesBelow(folder / "out").empty());
}

} // namespace
} // namespace quarn
