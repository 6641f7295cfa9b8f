#include "core/Services/DiskAccessService.h"

#include "core/Utils/QLogger.h"

#include <system_error>

namespace fs = std::filesystem;

namespace quarn {
namespace {

// The system refuses a folder it guards with EPERM and one the account may not
// read with EACCES; both mean that the folder is out of reach for this program.
bool isPermissionError(const std::error_code& error)
{
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

} // namespace

DiskAccessService::DiskAccessService(const platform::MacPlatform& platform, const fs::path& usersFolder)
{
    checkIfHaveFullDiskAccess(usersFolder / platform.loginName() / "Library" / "Mail");
}

bool DiskAccessService::checkIfHaveFullDiskAccess(const fs::path& probePath)
{
    try {
        // The whole listing, as a caller reading the folder would need it.
        for (fs::directory_iterator item(probePath), end; item != end; ++item) {
        }
        QLogger::log("FDA check successful.", QLogger::LogLevel::info);
        hasFullDiskAccess_ = true;
    } catch (const fs::filesystem_error& error) {
        if (isPermissionError(error.code()))
            QLogger::log("FDA check failed: Access denied to " + probePath.string(), QLogger::LogLevel::error);
        else
            QLogger::log("FDA check error: " + std::string(error.what()), QLogger::LogLevel::error);
        hasFullDiskAccess_ = false;
    }
    return hasFullDiskAccess_;
}

} // namespace quarn
