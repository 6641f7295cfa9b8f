#pragma once

#include "core/Utils/FileDescriptor.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace quarn::updater {

// What stands at a private folder's place when it is not the current
// account's own folder, and whose it is.
class RefusedFolderError : public std::runtime_error {
public:
    enum class Reason { anotherAccountsFolder, symbolicLink, notAFolder };

    RefusedFolderError(std::filesystem::path folder, Reason reason, uid_t owner);

    const std::filesystem::path& folder() const { return folder_; }
    Reason reason() const { return reason_; }
    // The account that owns what stands there, by number and by name.
    uid_t owner() const { return owner_; }
    const std::string& ownerName() const { return ownerName_; }

private:
    RefusedFolderError(std::filesystem::path folder, Reason reason, uid_t owner, std::string ownerName);

    std::filesystem::path folder_;
    Reason reason_;
    uid_t owner_;
    std::string ownerName_;
};

// The folder at `folder`, opened without following a link, when it is a real
// folder of the current user; it is then narrowed to mode 0700, so that no
// other account of the Mac can add, replace or remove anything in it (the
// download cache and the configuration backups may hold what other accounts
// must not read or replace). It is looked at before it is read, so the user's
// own folder of any mode (0300 included) is narrowed and opened. None when
// nothing is there. Anything else there (another account's folder, a link, a
// file) is refused with RefusedFolderError; a failure of the system's calls
// with std::filesystem::filesystem_error.
std::optional<FileDescriptor> openPrivateFolder(const std::filesystem::path& folder);

// Makes `folder` (and every missing parent) with mode 0700 and returns it
// opened as openPrivateFolder opens it, refusing the same.
FileDescriptor createPrivateFolder(const std::filesystem::path& folder);

// Makes a new folder readable by the current user only in `parent` (made with
// every missing parent, as above, when missing): "<name>", or when something
// already has that name, "<name>-2", "<name>-3" and so on. Never takes over
// what exists. Returns the folder made; throws std::filesystem::filesystem_error.
std::filesystem::path createNewPrivateFolder(const std::filesystem::path& parent, const std::string& name);

} // namespace quarn::updater
