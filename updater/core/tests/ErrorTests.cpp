/*
 * Fixes the exact text that update and image-restore errors give to users. Tables pair each
 * constructed error with its expected wording, and loops read that wording both directly from the
 * error and through an exception pointer, so the two routes must agree. Separate tests check that
 * shortening a digest for display leaves the stored one intact, and that exceptions of other types
 * and null pointers still get a defined result.
 */
#include "updater/core/Errors/ImageRestoreError.h"
#include "core/Utils/LocalizedDescription.h"
#include "updater/core/Errors/UpdateError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quarn::updater {
namespace {

// Both digests have 64 characters, well over the 16 shown in a message. One is lowercase and the
// other uppercase, so a change of letter case in either the text or the payload would fail a test.
const std::string digestA = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string digestB = "FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210";
// The suggestion expected wherever an error has no more specific advice, such as checking the
// connection after a failed download.
const std::string checkLogs = "Check the logs for details.";

// Rows are filled by position. The last two members are both strings, so swapping them in a row
// still compiles and shows up only as failed comparisons.
struct UpdateErrorCase {
    UpdateError error;
    UpdateError::Case expectedCase;
    std::string description;
    std::string recoverySuggestion;
};

TEST(UpdateErrorTest, everyCaseHasItsDescriptionAndRecoverySuggestion)
{
    // Only the disk nodes are set, because the expected message reports how many drives were found
    // and names neither of them.
    DriveInfo first;
    first.diskNode = "/dev/disk4";
    DriveInfo second;
    second.diskNode = "/dev/disk5";

    // Wrapped exceptions contribute their own message after the prefix, as in "Download failed:
    // The request timed out." Digests are cut to their first 16 characters and always followed by
    // "...", so "abc" becomes "abc..." and an empty digest leaves just the dots. Sizes are in
    // decimal gigabytes: 32'000'000'000 bytes divided by 1'000'000'000 reads as 32 GB. An exit
    // code of -1 is printed with its sign.
    const std::vector<UpdateErrorCase> cases{
        {UpdateError::notRunningFromApplications("/Volumes/Updater/QUARN VESK Updater.app"),
            UpdateError::Case::notRunningFromApplications,
            "Running from invalid location: /Volumes/Updater/QUARN VESK Updater.app", checkLogs},
        {UpdateError::macOSVersionTooOld("Version 13.6 (Build 22G120)", "14.0"), UpdateError::Case::macOSVersionTooOld,
            "macOS 14.0+ required (currently Version 13.6 (Build 22G120))", checkLogs},
        {UpdateError::multipleDrivesDetected({first, second}), UpdateError::Case::multipleDrivesDetected,
            "2 QUARN VESK drives detected. QUARN VESK Updater can only update one drive at a time.", checkLogs},
        {UpdateError::downloadFailed(std::make_exception_ptr(std::runtime_error("The request timed out."))),
            UpdateError::Case::downloadFailed, "Download failed: The request timed out.",
            "Check your internet connection and try again."},
        {UpdateError::hashMismatch(digestA, digestB), UpdateError::Case::hashMismatch,
            "Hash mismatch. Expected: 0123456789abcdef..., Got: FEDCBA9876543210...",
            "Try deleting the cache and downloading again."},
        {UpdateError::hashMismatch("abc", ""), UpdateError::Case::hashMismatch,
            "Hash mismatch. Expected: abc..., Got: ...", "Try deleting the cache and downloading again."},
        {UpdateError::dmgInvalid("none"), UpdateError::Case::dmgInvalid, "Invalid disk image: none", checkLogs},
        {UpdateError::driveDisconnected("disk4 vanished"), UpdateError::Case::driveDisconnected,
            "Drive disconnected: disk4 vanished", checkLogs},
        {UpdateError::imageRestoreFailed(-1, "helper crashed"), UpdateError::Case::imageRestoreFailed,
            "Image restore failed (exit -1): helper crashed", checkLogs},
        {UpdateError::partitionNotFound("LIVE"), UpdateError::Case::partitionNotFound, "Partition 'LIVE' not found",
            checkLogs},
        {UpdateError::expandFailed("disk4s2", "resize refused"), UpdateError::Case::expandFailed,
            "Failed to expand 'disk4s2': resize refused", checkLogs},
        {UpdateError::mountFailed("SONOMA", "busy"), UpdateError::Case::mountFailed, "Failed to mount 'SONOMA': busy",
            checkLogs},
        {UpdateError::restoreFailed(std::make_exception_ptr(std::runtime_error("Permission denied"))),
            UpdateError::Case::restoreFailed, "Failed to restore: Permission denied", checkLogs},
        {UpdateError::insufficientDiskSpace(64'000'000'000ULL, 32'000'000'000ULL),
            UpdateError::Case::insufficientDiskSpace,
            "Drive too small. Minimum 64 GB required, but drive is only 32 GB. Please use a drive that is at least 64 GB.",
            checkLogs},
        // 63.999999999 rounds to a whole 64.
        {UpdateError::insufficientDiskSpace(64'000'000'000ULL, 63'999'999'999ULL),
            UpdateError::Case::insufficientDiskSpace,
            "Drive too small. Minimum 64 GB required, but drive is only 64 GB. Please use a drive that is at least 64 GB.",
            checkLogs},
        // The closing minimum is always the constant text, whatever `required` says.
        {UpdateError::insufficientDiskSpace(128'000'000'000ULL, 0), UpdateError::Case::insufficientDiskSpace,
            "Drive too small. Minimum 128 GB required, but drive is only 0 GB. Please use a drive that is at least 64 GB.",
            checkLogs},
        {UpdateError::unknown("Partition not found: QUARN Tessel Data"), UpdateError::Case::unknown,
            "Unexpected error: Partition not found: QUARN Tessel Data", checkLogs},
        {UpdateError::noDriveDetected(), UpdateError::Case::noDriveDetected, "No QUARN VESK USB drive detected",
            "Connect a QUARN VESK USB drive and try again, or select a blank drive in Recovery Mode."},
        {UpdateError::authorizationDenied(), UpdateError::Case::authorizationDenied, "Administrator privileges required",
            "Run with administrator privileges."},
        {UpdateError::cancelled(), UpdateError::Case::cancelled, "Update was cancelled", checkLogs},
    };

    for (const UpdateErrorCase& row : cases) {
        // Adds the expected description to any failure in this pass, which identifies the row,
        // since all rows share the same assertions.
        SCOPED_TRACE(row.description);
        EXPECT_EQ(row.error.errorCase(), row.expectedCase);
        EXPECT_EQ(row.error.errorDescription(), row.description);
        // Compares characters; EXPECT_EQ on two C strings would compare their addresses instead.
        EXPECT_STREQ(row.error.what(), row.description.c_str());
        // make_exception_ptr stores a copy of the error, so this also shows that the description
        // survives copying and being recovered from a type-erased exception.
        EXPECT_EQ(localizedDescription(std::make_exception_ptr(row.error)), row.description);
        EXPECT_EQ(row.error.recoverySuggestion(), row.recoverySuggestion);
    }
}

TEST(UpdateErrorTest, payloadKeepsTheDetailsUnchanged)
{
    // Kept in a named variable because `mismatch` below refers into its payload and must not
    // outlive it.
    const UpdateError error = UpdateError::hashMismatch(digestA, digestB);
    // std::get throws if the payload holds a different alternative, so this line also checks which
    // kind of details was stored.
    const auto& mismatch = std::get<UpdateError::HashMismatch>(error.payload());
    // The full 64 characters are expected here, although the description of the same error shows
    // only 16. Shortening therefore belongs to formatting and must not happen when the error is
    // created.
    EXPECT_EQ(mismatch.expected, digestA);
    EXPECT_EQ(mismatch.actual, digestB);
}

TEST(ImageRestoreErrorTest, everyCaseHasItsDescription)
{
    // The partition name is inserted as given, without the quotes that UpdateError puts around it.
    // The restore failure wording, exit code included, has the same form as
    // UpdateError::imageRestoreFailed, so a change to one should be weighed against the other.
    const std::vector<std::pair<ImageRestoreError, std::string>> cases{
        {ImageRestoreError::partitionNotFound("QUARN Tessel Data"), "Partition not found: QUARN Tessel Data"},
        {ImageRestoreError::partitionNotFound("data"), "Partition not found: data"},
        {ImageRestoreError::restoreFailed(1, "dc3dd: device busy"), "Image restore failed (exit 1): dc3dd: device busy"},
        {ImageRestoreError::restoreFailed(-1, "killed"), "Image restore failed (exit -1): killed"},
        {ImageRestoreError::dmgAttachFailed(), "Failed to attach disk image"},
        {ImageRestoreError::diskImageNotFound(), "No disk image found inside DMG"},
        {ImageRestoreError::restoreToolNotFound(), "HALVEX Image-Restore not found in app bundle"},
    };
    for (const auto& [error, description] : cases) {
        SCOPED_TRACE(description);
        EXPECT_EQ(error.errorDescription(), description);
        // The same text must come back when the caller holds only an exception pointer and does
        // not know the concrete type.
        EXPECT_EQ(localizedDescription(std::make_exception_ptr(error)), description);
    }
    EXPECT_EQ(ImageRestoreError::dmgAttachFailed().errorCase(), ImageRestoreError::Case::dmgAttachFailed);
}

TEST(LocalizedDescriptionTest, describesForeignFailuresToo)
{
    // An int can be thrown but has no message to read, so the generic sentence is expected.
    EXPECT_EQ(localizedDescription(std::make_exception_ptr(42)), "The operation couldn't be completed.");
    // Rethrowing a null exception pointer is undefined behaviour, so null has to be handled before
    // any rethrow; it yields an empty string, not the generic sentence.
    EXPECT_EQ(localizedDescription(nullptr), "");
}

} // namespace
} // namespace quarn::updater
