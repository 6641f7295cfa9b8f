#pragma once

#include "platform/PrivilegedTask.h"

#include <condition_variable>
#include <mutex>
#include <sys/types.h>
#include <thread>

namespace quarn::platform {

// What the simulated Mac answers when a program asks for administrator rights.
enum class AdminRightsAnswer { granted, denied, failing };

// Runs the program as the current user once the sandbox grants the rights; a
// denied or failing answer makes launch() return the matching status.
class SimulatedPrivilegedTask final : public PrivilegedTask {
public:
    explicit SimulatedPrivilegedTask(AdminRightsAnswer answer);
    ~SimulatedPrivilegedTask() override;

    void setTerminationHandler(std::function<void(int exitStatus)> handler) override;
    int launch(const std::filesystem::path& launchPath, const std::vector<std::string>& arguments) override;
    int outputDescriptor() const override;
    bool isRunning() const override;
    void terminate() override;
    int waitUntilExit() override;
    std::optional<int> exitStatus() const override;
    std::string description() const override;

private:
    void watch();

    const AdminRightsAnswer answer_;
    std::function<void(int)> terminationHandler_;
    std::string description_;
    int outputDescriptor_ = -1;
    pid_t pid_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable exited_;
    std::optional<int> exitStatus_;
    std::thread watcher_;
};

} // namespace quarn::platform
