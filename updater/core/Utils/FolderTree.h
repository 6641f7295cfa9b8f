#pragma once

#include "core/Utils/FileDescriptor.h"

#include <filesystem>
#include <string>

// Copies between open folders, each step relative to a descriptor and never
// across a link, so that where a copy lands is fixed when its folders are
// opened: a volume mounted later at the same path is not reached. Errors are
// std::filesystem::filesystem_error naming the path shown for the entry.
namespace quarn::updater::FolderTree {

// The folder `relative` below `base`, opened one component at a time. With
// `create`, each missing folder is made (and the folder it was made in synced
// to the disk); otherwise a missing one throws.
FileDescriptor openFolder(const FileDescriptor& base, const std::filesystem::path& relative, bool create,
    const std::filesystem::path& shown);

// Whether `name` in `folder` is there (a link is not followed); sets `isFolder`.
bool entryExists(const FileDescriptor& folder, const std::string& name, bool& isFolder);

// The text of the link `name` in `folder`.
std::string linkTarget(const FileDescriptor& folder, const std::string& name, const std::filesystem::path& shown);

// As copyFolderEntry, by way of a free temporary name in `to` (".<toName>.partial"):
// the entry appears as `toName` only once whole and on the disk, renamed into
// place: every file and folder made, and `to`, is synced to the disk before
// it returns, so a copy that returns survives a power cut. A copy that fails
// leaves nothing under `toName`, and takes away what it made; one stopped
// midway leaves only the temporary entry.
void copyEntryIntoPlace(const FileDescriptor& from, const std::string& name, const FileDescriptor& to,
    const std::string& toName, const std::filesystem::path& shownFrom, const std::filesystem::path& shownTo);

// Flushes the entry `name` of `folder` to the disk: a file, or a folder with
// every file and folder below it, each once, holding a bounded number of
// descriptors however deep the tree. A link is not followed; the folder
// holding it keeps it on the disk.
void flushEntry(const FileDescriptor& folder, const std::string& name, const std::filesystem::path& shown);

// Removes the entry `name` of `folder` with everything below it, when it is
// there, and syncs `folder` to the disk.
void removeEntry(const FileDescriptor& folder, const std::string& name, const std::filesystem::path& shown);

} // namespace quarn::updater::FolderTree
