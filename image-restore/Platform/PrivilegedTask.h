#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

// Status codes of the authorization service, as the platform defines them.
namespace authorization {
inline constexpr int success = 0;
inline constexpr int denied = -60005;
inline constexpr int canceled = -60006;
inline constexpr std::string_view adminRight = "system.privilege.admin";
} // namespace authorization

// The authorization service: grants a right to this process, asking the user
// for an administrator's credentials when interaction is allowed.
class AuthorizationService {
public:
    virtual ~AuthorizationService() = default;
    // Returns authorization::success when the right is granted.
    virtual int obtainRight(std::string_view right, bool interactionAllowed) = 0;
};

// A program started with administrator rights. launch() obtains the right and
// starts the program; everything else follows the program it started. Output
// is the program's standard output only.
class PrivilegedTask {
public:
    virtual ~PrivilegedTask() = default;

    void setLaunchPath(std::string launchPath) { launchPath_ = std::move(launchPath); }
    void setArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
    const std::string& launchPath() const { return launchPath_; }
    const std::vector<std::string>& arguments() const { return arguments_; }
    // The launch path and the arguments, for the log.
    std::string description() const;

    // Returns 0 when the right was obtained and the program started.
    virtual int launch() = 0;
    // Delivers the output in chunks as they arrive; returns at its end.
    virtual void readOutput(const std::function<void(std::string_view)>& onChunk) = 0;
    // Waits for the program's end and returns its exit status.
    virtual int waitUntilExit() = 0;
    // Both are safe from any thread while another one reads or waits.
    virtual bool isRunning() const = 0;
    virtual void terminate() = 0;

private:
    std::string launchPath_;
    std::vector<std::string> arguments_;
};

using PrivilegedTaskFactory = std::function<std::unique_ptr<PrivilegedTask>()>;

class ChildProcess;

// Runs the program as a child of this process once the authorization service
// has granted the administrator right.
class AuthorizedChildTask final : public PrivilegedTask {
public:
    explicit AuthorizedChildTask(AuthorizationService& authorization);
    ~AuthorizedChildTask() override;

    int launch() override;
    void readOutput(const std::function<void(std::string_view)>& onChunk) override;
    int waitUntilExit() override;
    bool isRunning() const override;
    void terminate() override;

private:
    AuthorizationService& authorization_;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace halvex
