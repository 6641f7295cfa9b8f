#pragma once

#include <filesystem>
#include <string>

namespace quarn::updater {

// Makes `folder` (and every missing parent) readable by the current user only
// (mode 0700): the download cache and the configuration backups may hold what
// other accounts of the Mac must not read or replace. An existing folder is
// accepted when it is a real folder owned by the current user, and narrowed to
// 0700; anything else there (a file, a link, another user's folder) is refused
// with std::filesystem::filesystem_error.
void createPrivateFolder(const std::filesystem::path& folder);

// Makes a new folder readable by the current user only in `parent` (made with
// every missing parent, as above, when missing): "<name>", or when something
// already has that name, "<name>-2", "<name>-3" and so on. Never takes over
// what exists. Returns the folder made; throws std::filesystem::filesystem_error.
std::filesystem::path createNewPrivateFolder(const std::filesystem::path& parent, const std::string& name);

} // namespace quarn::updater
