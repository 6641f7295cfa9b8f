#pragma once

#include "core/Services/HostSweepService/HostSweepService.h"
#include "core/Utils/MainThread.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace quarn::testing {

// A temporary resource bundle that holds the collection tool for Intel Macs,
// and a main thread whose work waits until the test drains it.
class HostSweepTest : public ::testing::Test {
protected:
    // What a collection run reported.
    struct Run {
        bool done = false;
        std::exception_ptr error;
        std::vector<HostSweepProgress> progress;
    };

    void SetUp() override
    {
        mainThread::setExecutor(mainThread_);
        std::filesystem::create_directories(bundle());
    }
    void TearDown() override { mainThread::setExecutor(nullptr); }

    std::filesystem::path bundle() const { return folder_ / "QuarnCore_QuarnCore.bundle"; }
    std::filesystem::path tool() const { return bundle() / "hostsweep_x86_64"; }

    void installTool(const std::filesystem::path& program) const
    {
        std::filesystem::copy_file(program, tool(), std::filesystem::copy_options::overwrite_existing);
    }

    // A shell script in the tool's place.
    void installScript(const std::string& body) const
    {
        std::ofstream(tool()) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(tool(), std::filesystem::perms::owner_all);
    }

    std::shared_ptr<HostSweepService> makeService(SystemToolPaths tools = {}) const
    {
        return HostSweepService::make(folder_ / "support",
                                      {*Bundle::at(bundle()), [] { return MacArchitecture::intel; }, std::move(tools)});
    }

    // Starts a collection run; the run's reports arrive as the main thread is drained.
    std::shared_ptr<Run> start(HostSweepService& service, const std::string& input, const std::string& output,
                               const std::vector<std::string>& keys, const std::optional<std::string>& password,
                               bool useSpotlight = false)
    {
        auto run = std::make_shared<Run>();
        service.executeHostSweep(
            input, output, keys, password, useSpotlight,
            [run](double fraction, const std::string& count, const std::string& name) {
                run->progress.push_back({fraction, count, name});
            },
            [run](std::exception_ptr error) {
                run->done = true;
                run->error = error;
            });
        return run;
    }

    // Drains the main thread until the condition holds; false after a minute.
    bool drainUntil(const std::function<bool()>& condition)
    {
        for (int waited = 0; !condition(); ++waited) {
            if (waited == 600)
                return false;
            mainThread_->runNext(std::chrono::milliseconds(100));
        }
        return true;
    }

    // Waits, off the main thread's queue, for something a child process does.
    static bool eventually(const std::function<bool()>& condition)
    {
        for (int waited = 0; !condition(); ++waited) {
            if (waited == 6000)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::shared_ptr<Run> collect(HostSweepService& service, const std::string& input, const std::string& output,
                                 const std::vector<std::string>& keys, const std::optional<std::string>& password,
                                 bool useSpotlight = false)
    {
        auto run = start(service, input, output, keys, password, useSpotlight);
        EXPECT_TRUE(drainUntil([&] { return run->done; })) << "the run did not complete";
        return run;
    }

    TemporaryDirectory folder_;
    std::shared_ptr<MainThreadQueue> mainThread_ = std::make_shared<MainThreadQueue>();
};

} // namespace quarn::testing
