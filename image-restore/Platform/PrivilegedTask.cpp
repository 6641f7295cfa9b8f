#include "image-restore/Platform/PrivilegedTask.h"

#include "image-restore/Platform/ChildProcess.h"
#include "image-restore/Platform/SystemLog.h"

#include <system_error>

namespace halvex {

std::string PrivilegedTask::description() const
{
    std::string text = launchPath_;
    for (const std::string& argument : arguments_)
        text += ' ' + argument;
    return text;
}

AuthorizedChildTask::AuthorizedChildTask(AuthorizationService& authorization) : authorization_(authorization) {}

AuthorizedChildTask::~AuthorizedChildTask() = default;

int AuthorizedChildTask::launch()
{
    const int status = authorization_.obtainRight(authorization::adminRight, true);
    if (status != authorization::success)
        return status;
    try {
        process_ = std::make_unique<ChildProcess>(launchPath(), arguments());
    } catch (const std::system_error& error) {
        systemLog(std::string("An error occurred: ") + error.what());
        return error.code().value();
    }
    return authorization::success;
}

void AuthorizedChildTask::readOutput(const std::function<void(std::string_view)>& onChunk)
{
    if (process_)
        process_->readOutput(onChunk);
}

int AuthorizedChildTask::waitUntilExit() { return process_ ? process_->waitUntilExit() : -1; }

bool AuthorizedChildTask::isRunning() const { return process_ && process_->isRunning(); }

void AuthorizedChildTask::terminate()
{
    if (process_)
        process_->terminate();
}

} // namespace halvex
