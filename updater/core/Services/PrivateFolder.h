#pragma once

#include "core/Utils/FileDescriptor.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quarn::updater {

// The folder at `folder`, opened without following a link, when it is a real
// folder of the current user; it is then narrowed to mode 0700, so that no
// other account of the Mac can add, replace or remove anything in it (the
// download cache and the configuration backups may hold what other accounts
// must not read or replace). None when nothing is there. Anything else there
// is refused with std::filesystem::filesystem_error: a symbolic link ("folder
// is a symbolic link"), a file ("not a folder"), another user's folder
// ("folder belongs to another user").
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
