#pragma once

#include "core/Utils/FileDescriptor.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::vault {

// Our encrypted device-backup format: every file of the backup folder is
// encrypted on its own with AES-256-GCM under a key derived from the backup
// password with PBKDF2-HMAC-SHA256 and a random salt of the file's own:
// "QVAULT01" | salt (16) | nonce (12) | ciphertext | tag (16).
// Files are streamed through fixed buffers, never read whole.

class VaultError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Called before each file and each buffer of a decryption; it stops the work
// there by throwing.
using Checkpoint = std::function<void()>;

// Every write and the close are checked: a write that fails (a full disk) or a
// close that reports a delayed error throws std::filesystem::filesystem_error
// naming the file written.
void encryptFile(const std::filesystem::path& plain, const std::filesystem::path& encrypted,
                 const std::string& password);

// Throws VaultError when the file is not in the format or the password is
// wrong, and as encryptFile does when a write fails; `plain` may then hold a
// partial write, which the caller discards.
void decryptFile(const std::filesystem::path& encrypted, const std::filesystem::path& plain,
                 const std::string& password, const Checkpoint& checkpoint = {});

// The file at the top of every backup, which the extraction reads first.
inline constexpr std::string_view manifestName = "Manifest.db";

// True when the file is a regular file, reached without a link as its last
// component, that begins as an encrypted file of the format does.
bool isEncryptedFile(const std::filesystem::path& file);

// Encrypts every regular file below `from` to the same relative path below
// `to`. Links and other special files are not followed.
void encryptFolder(const std::filesystem::path& from, const std::filesystem::path& to, const std::string& password);

// Decrypts every regular file below `from` to the same relative path below the
// folder `to`, which the caller opened and `shownTo` names in errors. Every
// folder and file is made relative to `to` (mkdirat, openat; a file that is
// already there, a link too, is refused): a move of `to` or of any folder
// above it while the work runs changes nothing of it. Links and other special
// files below `from` are not followed. A file or folder whose name takes the
// mark of a run's own folder (RunFolder::takesMarkName) is refused with
// VaultError: no decrypted folder ever bears that mark. Returns every file
// decrypted, in the order it was written.
struct DecryptedFile {
    std::filesystem::path relative; // below `to`
    std::uintmax_t size = 0;
};
std::vector<DecryptedFile> decryptFolder(const std::filesystem::path& from, const FileDescriptor& to,
                                         const std::filesystem::path& shownTo, const std::string& password,
                                         const Checkpoint& checkpoint = {});

// Reads back the entries `entries` of the open folder `folder` (shown as
// `shown`) once a run moved them there: each of `files`, which lie below
// them, must be a regular file there of the size it was decrypted to. A disk
// can lose what a rename moved (a FUSE driver empties a folder renamed into
// another) and say nothing. Throws VaultError naming the first file missing
// or of another size; nothing else of the folder is read.
void verifyMovedFiles(const FileDescriptor& folder, const std::filesystem::path& shown,
                      const std::vector<std::string>& entries, const std::vector<DecryptedFile>& files);

} // namespace quarn::vault
