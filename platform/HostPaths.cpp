#include "platform/HostPaths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarn::platform {
namespace {

fs::path environmentPath(const char* name)
{
    const char* value = std::getenv(name);
    // A variable set to an empty text counts as unset, so callers need only test the path with
    // empty().
    return value && *value ? fs::path(value) : fs::path();
}

fs::path homeFolder()
{
    if (auto home = environmentPath("HOME"); !home.empty())
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return fs::temp_directory_path();
}

} // namespace

fs::path HostPaths::sandboxRoot()
{
    // A relative root is taken from the current directory and dots are folded as text:
    // "sim/../box" in /work becomes /work/box.
    if (auto root = environmentPath("QUARN_SIM_ROOT"); !root.empty())
        return fs::absolute(root).lexically_normal();
    if (auto data = environmentPath("XDG_DATA_HOME"); !data.empty())
        return data / "quarn-sim";
    return homeFolder() / ".local" / "share" / "quarn-sim";
}

fs::path HostPaths::toolsFolder()
{
    fs::path own = sandboxRoot() / "tools";
    std::error_code error;
    // With the error code, a missing or unreachable folder is a plain no instead of an exception.
    if (fs::is_directory(own, error))
        return own;
    return QUARN_PLATFORM_TOOLS_DIR;
}

fs::path HostPaths::diskutil() { return toolsFolder() / "diskutil"; }
fs::path HostPaths::hdiutil() { return toolsFolder() / "hdiutil"; }
fs::path HostPaths::setFile() { return toolsFolder() / "SetFile"; }
fs::path HostPaths::mdutil() { return toolsFolder() / "mdutil"; }

fs::path HostPaths::touch() { return "/usr/bin/touch"; }
fs::path HostPaths::which() { return "/usr/bin/which"; }
fs::path HostPaths::shell() { return "/bin/sh"; }
fs::path HostPaths::bash() { return "/bin/bash"; }
fs::path HostPaths::sudo() { return "/usr/bin/sudo"; }
fs::path HostPaths::dc3dd() { return "/usr/bin/dc3dd"; }

fs::path HostPaths::systemVersionPlist()
{
    return sandboxRoot() / "System" / "Library" / "CoreServices" / "SystemVersion.plist";
}
fs::path HostPaths::systemInstallationFolder() { return sandboxRoot() / "System" / "Installation"; }
fs::path HostPaths::usersFolder() { return sandboxRoot() / "Users"; }
fs::path HostPaths::accountListFile() { return usersFolder() / "accounts.json"; }
fs::path HostPaths::volumesFolder() { return sandboxRoot() / "Volumes"; }
fs::path HostPaths::certificateAuthorityFile() { return sandboxRoot() / "tls" / "ca.pem"; }
fs::path HostPaths::updateServerAddressFile() { return sandboxRoot() / "server" / "url"; }

} // namespace quarn::platform
