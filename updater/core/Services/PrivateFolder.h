#pragma once

#include <filesystem>

namespace quarn::updater {

// Makes `folder` (and every missing parent) readable by the current user only
// (mode 0700): the download cache and the configuration backups may hold what
// other accounts of the Mac must not read or replace. An existing folder is
// accepted when it is a real folder owned by the current user, and narrowed to
// 0700; anything else there (a file, a link, another user's folder) is refused
// with std::filesystem::filesystem_error.
void createPrivateFolder(const std::filesystem::path& folder);

} // namespace quarn::updater
