#include "updater/core/Services/HashService.h"

#include "testing/TemporaryDirectory.h"
#include "updater/core/Errors/CancellationError.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

namespace quarn::updater {
namespace {

using Algorithm = HashService::Algorithm;

class HashServiceTest : public ::testing::Test {
protected:
    std::filesystem::path fileOf(std::size_t size, char filler = 'q')
    {
        const auto path = folder / ("file-" + std::to_string(size));
        std::ofstream(path, std::ios::binary) << std::string(size, filler);
        return path;
    }

    std::vector<double> progressOf(const std::filesystem::path& file, std::string* digest = nullptr,
        HashService service = {})
    {
        std::vector<double> fractions;
        const std::string result = service.hash(file, Algorithm::sha256, [&](double f) { fractions.push_back(f); });
        if (digest)
            *digest = result;
        return fractions;
    }

    testing::TemporaryDirectory folder;
};

TEST_F(HashServiceTest, emptyFileGivesTheDigestOfNothingWithoutProgress)
{
    std::string digest;
    EXPECT_TRUE(progressOf(fileOf(0), &digest).empty());
    EXPECT_EQ(digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(HashServiceTest, oneMebibytePlusOneByteIsReadInTwoBlocks)
{
    std::string digest;
    const std::vector<double> fractions = progressOf(fileOf(1048577), &digest);
    EXPECT_EQ(fractions, (std::vector<double>{1048576.0 / 1048577.0, 1.0}));
    EXPECT_EQ(digest, "b13acf4e33bd2aa31bcf9582dd77667b57225c9a1ccd51e518e24d338ac8ba12");
}

TEST_F(HashServiceTest, exactlyOneBufferIsReadInOneBlock)
{
    std::string digest;
    EXPECT_EQ(progressOf(fileOf(1048576), &digest), std::vector<double>{1.0});
    EXPECT_EQ(digest, "8e0c97c153d2dfe7cef29787cb318a7934e10e708038d161a0484b97a3490985");
}

TEST_F(HashServiceTest, digestDoesNotDependOnTheBlockSize)
{
    // Bytes that repeat with no block size, so a block hashed twice, skipped or
    // overwritten before it is hashed changes the digest; blocks smaller than, equal to
    // and larger than the file, an odd size among them, so both buffers are reused many
    // times over and the last block is short.
    const auto file = folder / "varied";
    {
        std::ofstream stream(file, std::ios::binary);
        for (std::uint64_t index = 0; index < 1048577; ++index)
            stream.put(static_cast<char>((index * 2654435761U) >> 13));
    }
    for (const std::int64_t bufferSize : {4093, 65536, 1048576, 4194304}) {
        SCOPED_TRACE(bufferSize);
        EXPECT_EQ(HashService{.bufferSize = bufferSize}.hash(file, Algorithm::sha256),
            "32433ee969c82c7d8ed4c05abf7f5ea7227ceef92175df89b10a58d0e86bf954");
    }

    // On one processor the reader does not nap: it sleeps until the hash, run dry, wakes it.
    cpu_set_t everyProcessor;
    ASSERT_EQ(::sched_getaffinity(0, sizeof everyProcessor, &everyProcessor), 0);
    cpu_set_t oneProcessor;
    CPU_ZERO(&oneProcessor);
    CPU_SET(::sched_getcpu(), &oneProcessor);
    ASSERT_EQ(::sched_setaffinity(0, sizeof oneProcessor, &oneProcessor), 0);
    const std::string digest = HashService{.bufferSize = 4093}.hash(file, Algorithm::sha256);
    ::sched_setaffinity(0, sizeof everyProcessor, &everyProcessor);
    EXPECT_EQ(digest, "32433ee969c82c7d8ed4c05abf7f5ea7227ceef92175df89b10a58d0e86bf954");
}

TEST_F(HashServiceTest, aSourceSlowerThanTheHashIsWaitedFor)
{
    // A pipe gives its bytes as they are written, so the hash keeps running dry and
    // must wait for the reader: 40 pieces of 1000 bytes, "a…a", "b…b", …
    const auto pipe = folder / "slow";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&] {
        std::ofstream stream(pipe, std::ios::binary);
        for (int piece = 0; piece < 40; ++piece) {
            stream << std::string(1000, static_cast<char>('a' + piece % 26)) << std::flush;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::string digest = HashService{.bufferSize = 4096}.hash(pipe, Algorithm::sha256);
    writer.join();
    EXPECT_EQ(digest, "fd71444ada6901955695752bb9fdaf1c2ca0c5fa669719347315386ff64a5eab");
}

TEST_F(HashServiceTest, reportsOnceForEveryBlockOfTheBuffer)
{
    const std::vector<double> fractions = progressOf(fileOf(10), nullptr, HashService{.bufferSize = 4});
    EXPECT_EQ(fractions, (std::vector<double>{0.4, 0.8, 1.0}));
}

TEST_F(HashServiceTest, digestIsTheSameWithoutProgressAndInLowerCase)
{
    const auto file = folder / "abc";
    std::ofstream(file, std::ios::binary) << "abc";
    const HashService service;
    const std::string sha256 = service.hash(file, Algorithm::sha256);
    EXPECT_EQ(sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(service.hash(file, Algorithm::sha256, [](double) {}), sha256);
    EXPECT_EQ(service.hash(file, Algorithm::md5), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(HashServiceTest, stopRequestEndsTheReadingOfALargeFileAtTheNextBlock)
{
    // Half a gibibyte without data blocks: quick to make, and read at memory speed.
    const auto file = folder / "large.dmg";
    std::ofstream(file, std::ios::binary).close();
    std::filesystem::resize_file(file, 512u << 20);
    std::stop_source stop;
    std::promise<void> reading;
    std::promise<void> asked;
    int reports = 0;
    auto hashing = std::async(std::launch::async, [&] {
        return HashService{}.hash(file, Algorithm::sha256, [&](double) {
            if (++reports == 1) {
                reading.set_value();
                asked.get_future().wait();
            }
        }, stop.get_token());
    });
    reading.get_future().wait();

    // Asked while the first block is reported: the reading ends before the
    // next one, where reading on would report hundreds more. Counted, not
    // timed, so a busy machine cannot tell them apart wrongly.
    stop.request_stop();
    asked.set_value();
    ASSERT_EQ(hashing.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(reports, 1) << "blocks read after the stop request";
    EXPECT_THROW(hashing.get(), CancellationError);
    EXPECT_LT(reports, 512) << "the whole file was read";
}

TEST_F(HashServiceTest, missingFileFailsWithoutProgress)
{
    bool called = false;
    EXPECT_THROW(HashService{}.hash(folder / "absent.dmg", Algorithm::sha256, [&](double) { called = true; }),
        std::system_error);
    EXPECT_FALSE(called);
}

TEST_F(HashServiceTest, unreadableFileFails)
{
    // A folder opens for reading but every read of it fails.
    EXPECT_THROW(HashService{}.hash(folder.path(), Algorithm::sha256), std::system_error);
}

} // namespace
} // namespace quarn::updater
