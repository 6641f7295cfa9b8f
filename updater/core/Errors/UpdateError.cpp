/*
 * Turns the failures of an update run into values that carry their data, a message and a recovery
 * hint. A factory fills one payload alternative and the constructor renders the message from it,
 * so the text is fixed from then on. asUpdateError brings a caught exception of another type into
 * this form. The folder of backed-up configurations is attached afterwards to a copy and reported
 * through its own notice, leaving the message as it was.
 */
#include "updater/core/Errors/UpdateError.h"

#include "updater/core/Constants.h"
#include "core/Utils/LocalizedDescription.h"
#include "updater/core/Utils/Overloaded.h"

#include <cstdio>
#include <utility>

namespace quarn::updater {
namespace {

// The first `count` characters (code points) of UTF-8 text, or all of it.
std::string prefix(const std::string& text, std::size_t count)
{
    // `end` counts bytes while `characters` counts code points. Each round takes a lead byte and
    // then its continuation bytes (10xxxxxx), so a character is not cut in half: for "aéb" and a
    // count of 2, `end` goes 1, 2, 3 and the result is "aé", three bytes long.
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size() && characters < count; ++characters) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return text.substr(0, end);
}

// Byte counts as whole decimal gigabytes, rounded.
std::string decimalGigabytes(std::uint64_t bytes)
{
    // 32 bytes are ample: the largest 64-bit count gives only 11 digits. 31'900'000'000 bytes
    // become "32".
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(bytes) / 1e9);
    return buffer;
}

std::string describe(const UpdateError::Payload& payload)
{
    using E = UpdateError;
    // Each lambda returns std::string, as the visit needs a single result type. A payload
    // alternative without a lambda is a compile error, so new failures cannot go without a
    // message.
    return std::visit(
        Overloaded{
            [](const E::NotRunningFromApplications& e) { return "Running from invalid location: " + e.path; },
            [](const E::MacOSVersionTooOld& e) {
                return "macOS " + e.required + "+ required (currently " + e.current + ")";
            },
            [](const E::MultipleDrivesDetected& e) {
                return std::to_string(e.drives.size())
                    + " QUARN VESK drives detected. QUARN VESK Updater can only update one drive at a time.";
            },
            [](const E::DownloadFailed& e) { return "Download failed: " + localizedDescription(e.underlying); },
            [](const E::HashMismatch& e) {
                // Only the message is shortened; the payload keeps both hashes in full. The dots
                // are added even to a hash of 16 characters or fewer.
                return "Hash mismatch. Expected: " + prefix(e.expected, 16) + "..., Got: " + prefix(e.actual, 16) + "...";
            },
            [](const E::DmgInvalid& e) { return "Invalid disk image: " + e.path; },
            [](const E::DriveDisconnected& e) { return "Drive disconnected: " + e.text; },
            [](const E::ImageRestoreFailed& e) {
                return "Image restore failed (exit " + std::to_string(e.exitCode) + "): " + e.message;
            },
            [](const E::PartitionNotFound& e) { return "Partition '" + e.name + "' not found"; },
            [](const E::ExpandFailed& e) { return "Failed to expand '" + e.partition + "': " + e.error; },
            [](const E::MountFailed& e) { return "Failed to mount '" + e.volume + "': " + e.error; },
            [](const E::RestoreFailed& e) { return "Failed to restore: " + localizedDescription(e.underlying); },
            [](const E::InsufficientDiskSpace& e) {
                return "Drive too small. Minimum " + decimalGigabytes(e.required) + " GB required, but drive is only "
                    + decimalGigabytes(e.available) + " GB. Please use a drive that is at least "
                    + std::string(Constants::minimumDriveSizeDisplay) + ".";
            },
            [](const E::Unknown& e) { return "Unexpected error: " + e.text; },
            [](const E::NoDriveDetected&) { return std::string("No QUARN VESK USB drive detected"); },
            [](const E::AuthorizationDenied&) { return std::string("Administrator privileges required"); },
            [](const E::Cancelled&) { return std::string("Update was cancelled"); },
        },
        payload);
}

} // namespace

// describe() reads the member because the parameter is already moved from, which requires payload_
// to be declared before description_.
UpdateError::UpdateError(Payload payload)
    : payload_(std::move(payload)), description_(describe(payload_))
{
}

std::string UpdateError::recoverySuggestion() const
{
    switch (errorCase()) {
    case Case::downloadFailed: return "Check your internet connection and try again.";
    case Case::hashMismatch: return "Try deleting the cache and downloading again.";
    case Case::noDriveDetected:
        return "Connect a QUARN VESK USB drive and try again, or select a blank drive in Recovery Mode.";
    case Case::authorizationDenied: return "Run with administrator privileges.";
    // Cases without specific advice end here, and so does a newly added one, without a compiler
    // warning.
    default: return "Check the logs for details.";
    }
}

UpdateError UpdateError::keepingConfigurationsIn(std::string backupFolder) const
{
    // The copy keeps payload and message, so this error stays unchanged and the caller must use
    // the returned one. A folder set earlier is replaced.
    UpdateError error = *this;
    error.configurationsBackupFolder_ = std::move(backupFolder);
    return error;
}

std::optional<std::string> UpdateError::configurationsNotice() const
{
    // Absence of a folder means there is nothing to report; an empty string would still count as a
    // folder.
    if (!configurationsBackupFolder_)
        return std::nullopt;
    return "The configurations may no longer be on the drive. They are kept in the backup folder "
        + *configurationsBackupFolder_;
}

UpdateError UpdateError::notRunningFromApplications(std::string path)
{
    return UpdateError(NotRunningFromApplications{std::move(path)});
}

UpdateError UpdateError::macOSVersionTooOld(std::string current, std::string required)
{
    // Both arguments are strings, so swapping them compiles. The current version comes first here
    // although the message names the required one first: "13.0" and "14.0" give "macOS 14.0+
    // required (currently 13.0)".
    return UpdateError(MacOSVersionTooOld{std::move(current), std::move(required)});
}

UpdateError UpdateError::multipleDrivesDetected(std::vector<DriveInfo> drives)
{
    return UpdateError(MultipleDrivesDetected{std::move(drives)});
}

UpdateError UpdateError::downloadFailed(std::exception_ptr underlying)
{
    // The exception is described while this error is being built, and the pointer stays in the
    // payload for callers that need the cause itself.
    return UpdateError(DownloadFailed{std::move(underlying)});
}

UpdateError UpdateError::hashMismatch(std::string expected, std::string actual)
{
    return UpdateError(HashMismatch{std::move(expected), std::move(actual)});
}

UpdateError UpdateError::dmgInvalid(std::string path) { return UpdateError(DmgInvalid{std::move(path)}); }

UpdateError UpdateError::driveDisconnected(std::string text)
{
    return UpdateError(DriveDisconnected{std::move(text)});
}

UpdateError UpdateError::imageRestoreFailed(std::int32_t exitCode, std::string message)
{
    return UpdateError(ImageRestoreFailed{exitCode, std::move(message)});
}

UpdateError UpdateError::partitionNotFound(std::string name)
{
    return UpdateError(PartitionNotFound{std::move(name)});
}

UpdateError UpdateError::expandFailed(std::string partition, std::string error)
{
    return UpdateError(ExpandFailed{std::move(partition), std::move(error)});
}

UpdateError UpdateError::mountFailed(std::string volume, std::string error)
{
    return UpdateError(MountFailed{std::move(volume), std::move(error)});
}

UpdateError UpdateError::restoreFailed(std::exception_ptr underlying)
{
    return UpdateError(RestoreFailed{std::move(underlying)});
}

UpdateError UpdateError::insufficientDiskSpace(std::uint64_t required, std::uint64_t available)
{
    // Two integers of the same type, in bytes: required first, then available. Swapped arguments
    // would compile and reverse the message.
    return UpdateError(InsufficientDiskSpace{required, available});
}

UpdateError UpdateError::unknown(std::string text) { return UpdateError(Unknown{std::move(text)}); }
UpdateError UpdateError::noDriveDetected() { return UpdateError(NoDriveDetected{}); }
UpdateError UpdateError::authorizationDenied() { return UpdateError(AuthorizationDenied{}); }
UpdateError UpdateError::cancelled() { return UpdateError(Cancelled{}); }

UpdateError asUpdateError(const std::exception_ptr& failure)
{
    // An exception_ptr reveals its type only by being rethrown, so `failure` must not be null. An
    // UpdateError comes back as a copy with its case and backup folder intact. Anything else,
    // CancellationError included, becomes unknown with its description as the text.
    try {
        std::rethrow_exception(failure);
    } catch (const UpdateError& updateError) {
        return updateError;
    } catch (...) {
        return UpdateError::unknown(localizedDescription(failure));
    }
}

} // namespace quarn::updater
