#pragma once

#include <filesystem>

namespace quarn::platform {

// Where the programs find the Mac's tools and system files. Every tool path of
// the programs comes from here, so running against real macOS tools is a
// change of this one file. This layer is the only code that reads the
// environment: QUARN_SIM_ROOT names the simulated Mac's sandbox folder.
class HostPaths {
public:
    // The sandbox: $QUARN_SIM_ROOT, else $XDG_DATA_HOME/quarn-sim, else ~/.local/share/quarn-sim.
    static std::filesystem::path sandboxRoot();

    // The stand-in tools: "<sandbox>/tools" when the sandbox has that folder,
    // else the folder the build put them in.
    static std::filesystem::path toolsFolder();
    static std::filesystem::path diskutil();
    static std::filesystem::path hdiutil();
    static std::filesystem::path setFile();
    static std::filesystem::path mdutil();

    // Tools the host itself provides.
    static std::filesystem::path touch();
    static std::filesystem::path which();
    static std::filesystem::path shell();
    static std::filesystem::path bash();
    static std::filesystem::path sudo();
    // The block copy program behind the helper's "dc3dd" resource.
    static std::filesystem::path dc3dd();

    // System files and folders of the simulated Mac.
    static std::filesystem::path systemVersionPlist();
    static std::filesystem::path systemInstallationFolder();
    static std::filesystem::path usersFolder();
    // The local accounts (platform/sandbox/AccountList.h) in the users folder.
    static std::filesystem::path accountListFile();
    static std::filesystem::path volumesFolder();
    // The sandbox's certificate authority, which clients of its update server trust.
    static std::filesystem::path certificateAuthorityFile();
    // Holds the manifest address of the sandbox's running update server.
    static std::filesystem::path updateServerAddressFile();
};

} // namespace quarn::platform
