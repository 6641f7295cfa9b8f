/*
 * Checks a user name and password against an account store, and decides whether the program runs
 * in a boot environment. The password check asks the store for a record and lets that record do
 * the comparison. The environment test tries a folder first and falls back on the text a command
 * prints; every path through it stores its answer in a flag shared by the whole process.
 */
#include "core/Services/AuthenticationService.h"

#include "core/Utils/QLogger.h"

#include <sstream>

namespace quarn {

const User& User::sample()
{
    static const User user("test", std::nullopt);
    return user;
}

AccountListFile::AccountListFile(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<PasswordRecord> AccountListFile::passwordRecord(const std::string& userName) const
{
    return platform::AccountList::read(file_, userName);
}

AuthenticationService::AuthenticationService(std::shared_ptr<const LocalAccountStore> accounts)
    : accounts_(std::move(accounts))
{
}

bool AuthenticationService::authenticateUser(const std::string& userName, const std::string& password) const
{
    if (password.empty() || !accounts_)
        return false;
    const auto record = accounts_->passwordRecord(userName);
    if (!record)
        return false;
    if (!record->matches(password)) {
        QLogger::log("Authentication failed: The password is incorrect.", QLogger::LogLevel::error);
        return false;
    }
    logInfo("Authentication success.");
    return true;
}

bool AuthenticationService::isBootEnvironment(const SysCmdUtility& runner,
                                              const std::filesystem::path& installationFolder,
                                              const std::filesystem::path& diskutil)
{
    std::error_code ignored;
    // The error_code overload does not throw; a path that cannot be examined counts as absent, and
    // the command then decides.
    if (std::filesystem::exists(installationFolder, ignored)) {
        isBootEnv = true;
        logInfo("Boot Environment Detected = True");
        return true;
    }

    std::string output;
    try {
        output = runner.run(diskutil.string(), {"info", "/"}, diskutil.string());
    } catch (const std::exception& error) {
        // A command that fails to run is logged and answered with false, so the caller sees no
        // exception.
        logInfo("Failed to run diskutil info " + std::string(error.what()));
        isBootEnv = false;
        logInfo("Boot Environment Detected = False");
        return false;
    }

    logInfo(output);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // The first line with this label decides and later ones are not read: "Device Location:
        // External" gives true, "Device Location: Internal" false.
        if (line.find("Device Location:") == std::string::npos)
            continue;
        const bool external = line.find("External") != std::string::npos;
        isBootEnv = external;
        logInfo(std::string("Boot Environment Detected = ") + (external ? "true" : "false"));
        return external;
    }
    // Output without the label counts as no boot environment.
    isBootEnv = false;
    logInfo("Boot Environment Detected = False");
    return false;
}

} // namespace quarn
