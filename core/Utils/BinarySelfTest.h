#pragma once

#include "core/Utils/BinaryLocator.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarn {

// A failed self-test of a companion tool; what() is the case's textual form,
// as errorCaseText writes it.
class BinarySelfTestError : public std::runtime_error {
public:
    enum class Case { binaryMissing, runFailed };

    static BinarySelfTestError binaryMissing(std::string message);
    static BinarySelfTestError runFailed(std::string name, std::string detail);

    Case errorCase() const { return case_; }
    // binaryMissing: the message; runFailed: the tool's name and the detail.
    const std::string& message() const { return first_; }
    const std::string& name() const { return first_; }
    const std::string& detail() const { return detail_; }

private:
    BinarySelfTestError(Case errorCase, std::string description, std::string first, std::string detail);
    Case case_;
    std::string first_;
    std::string detail_;
};

// Checks that each companion tool of the core's bundle starts on this machine
// and returns what it printed. Every call blocks its thread for up to the time
// limit per attempt (three attempts at most); run it off the main thread.
class BinarySelfTest {
public:
    struct RunResult {
        bool launched = false;
        std::int32_t exitCode = -1; // -1 when the tool was not started
        std::string standardOutput; // untrimmed; empty when not valid UTF-8
        std::string standardError;  // likewise; the start error's text when not started
    };

    // Tests the six tools in order; true when all pass, else the first failure is thrown.
    static bool verifyAll(double timeoutSeconds, const Bundle& bundle = Bundle::module());

    static RunResult testDc3dd(double timeoutSeconds, const Bundle& bundle = Bundle::module());
    static RunResult testDu(double timeoutSeconds, const Bundle& bundle = Bundle::module());
    static RunResult testEwfVerify(double timeoutSeconds, const Bundle& bundle = Bundle::module());
    static RunResult testEwfAcquire(double timeoutSeconds, const Bundle& bundle = Bundle::module());
    static RunResult testOpenSSL(double timeoutSeconds, const Bundle& bundle = Bundle::module());
    static RunResult testRsync(double timeoutSeconds, const Bundle& bundle = Bundle::module());

    // The library folders a tool's children search first, beside the tool.
    static constexpr const char* libraryFolderNames[] = {"du_lib", "ewf_lib", "ssl_lib", "rsync_lib"};
    // The platform's variable for them (DYLD_LIBRARY_PATH on a Mac).
    static constexpr const char* libraryPathVariable = "LD_LIBRARY_PATH";

private:
    static RunResult assertRuns(const std::string& name, const std::filesystem::path& url,
                                const std::vector<std::string>& preferredArgs,
                                const std::vector<std::string>& fallbackArgs, double timeoutSeconds);
    static RunResult run(const std::filesystem::path& url, const std::vector<std::string>& arguments,
                         double timeoutSeconds);
};

} // namespace quarn
