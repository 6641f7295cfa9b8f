#pragma once

#include "updater/core/Models/DriveInfo.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarn::updater {

// The updater's error vocabulary: every failure the orchestrator publishes is
// one of these cases. Each case carries its details and answers a description
// (also `what()`) and a recovery suggestion for the completion screen.
class UpdateError : public std::exception {
public:
    enum class Case {
        notRunningFromApplications,
        macOSVersionTooOld,
        multipleDrivesDetected,
        downloadFailed,
        hashMismatch,
        dmgInvalid,
        driveDisconnected,
        imageRestoreFailed,
        partitionNotFound,
        expandFailed,
        mountFailed,
        restoreFailed,
        insufficientDiskSpace,
        unknown,
        noDriveDetected,
        authorizationDenied,
        cancelled,
    };

    struct NotRunningFromApplications { std::string path; };
    struct MacOSVersionTooOld { std::string current; std::string required; };
    struct MultipleDrivesDetected { std::vector<DriveInfo> drives; };
    struct DownloadFailed { std::exception_ptr underlying; };
    struct HashMismatch { std::string expected; std::string actual; };
    struct DmgInvalid { std::string path; };
    struct DriveDisconnected { std::string text; };
    struct ImageRestoreFailed { std::int32_t exitCode; std::string message; };
    struct PartitionNotFound { std::string name; };
    struct ExpandFailed { std::string partition; std::string error; };
    struct MountFailed { std::string volume; std::string error; };
    struct RestoreFailed { std::exception_ptr underlying; };
    struct InsufficientDiskSpace { std::uint64_t required; std::uint64_t available; };
    struct Unknown { std::string text; };
    struct NoDriveDetected {};
    struct AuthorizationDenied {};
    struct Cancelled {};

    // Alternatives in the order of `Case`, so the index names the case.
    using Payload = std::variant<NotRunningFromApplications, MacOSVersionTooOld, MultipleDrivesDetected,
        DownloadFailed, HashMismatch, DmgInvalid, DriveDisconnected, ImageRestoreFailed, PartitionNotFound,
        ExpandFailed, MountFailed, RestoreFailed, InsufficientDiskSpace, Unknown, NoDriveDetected,
        AuthorizationDenied, Cancelled>;

    static UpdateError notRunningFromApplications(std::string path);
    static UpdateError macOSVersionTooOld(std::string current, std::string required);
    static UpdateError multipleDrivesDetected(std::vector<DriveInfo> drives);
    static UpdateError downloadFailed(std::exception_ptr underlying);
    static UpdateError hashMismatch(std::string expected, std::string actual);
    static UpdateError dmgInvalid(std::string path);
    static UpdateError driveDisconnected(std::string text);
    static UpdateError imageRestoreFailed(std::int32_t exitCode, std::string message);
    static UpdateError partitionNotFound(std::string name);
    static UpdateError expandFailed(std::string partition, std::string error);
    static UpdateError mountFailed(std::string volume, std::string error);
    static UpdateError restoreFailed(std::exception_ptr underlying);
    static UpdateError insufficientDiskSpace(std::uint64_t required, std::uint64_t available);
    static UpdateError unknown(std::string text);
    static UpdateError noDriveDetected();
    static UpdateError authorizationDenied();
    static UpdateError cancelled();

    Case errorCase() const { return static_cast<Case>(payload_.index()); }
    const Payload& payload() const { return payload_; }

    const std::string& errorDescription() const { return description_; }
    std::string recoverySuggestion() const;
    const char* what() const noexcept override { return description_.c_str(); }

    // For a run that failed once the drive was being written: the backup folder
    // that keeps the configurations the drive may no longer hold. None for a
    // failure that left the drive as it was.
    const std::optional<std::string>& configurationsBackupFolder() const { return configurationsBackupFolder_; }
    // This error, naming that folder.
    UpdateError keepingConfigurationsIn(std::string backupFolder) const;
    // What the completion screen and the log's failure line say of that folder.
    std::optional<std::string> configurationsNotice() const;

private:
    explicit UpdateError(Payload payload);

    Payload payload_;
    std::string description_;
    std::optional<std::string> configurationsBackupFolder_;
};

// The failure as the window is shown it: an UpdateError itself, any other
// failure as `unknown` with its description.
UpdateError asUpdateError(const std::exception_ptr& failure);

} // namespace quarn::updater
