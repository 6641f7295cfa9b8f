#pragma once

#include "image-restore/Platform/PrivilegedTask.h"
#include "platform/MacPlatform.h"

#include <memory>

namespace halvex {

// The helper's privileged task, run by the Mac's privileged-task runner: the
// administrator right is asked for when the task is launched, so the answer
// is the one the Mac gives at that moment.
class PlatformPrivilegedTask final : public PrivilegedTask {
public:
    explicit PlatformPrivilegedTask(const quarn::platform::MacPlatform& platform);

    int launch() override;
    void readOutput(const std::function<void(std::string_view)>& onChunk) override;
    int waitUntilExit() override;
    bool isRunning() const override;
    void terminate() override;

private:
    const quarn::platform::MacPlatform& platform_;
    std::unique_ptr<quarn::platform::PrivilegedTask> task_;
};

} // namespace halvex
