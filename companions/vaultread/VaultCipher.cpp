/*
 * Encrypts and decrypts backup files singly or as whole folder trees, and checks that decrypted
 * files reached their final place. encryptFile and decrypt mirror each other: both derive a key
 * from the file's own salt, then stream the content through one cipher context. The folder
 * functions walk the tree and call them for the regular files found, and the paths and sizes that
 * decryptFolder returns are what verifyMovedFiles later compares with the disk. Plaintext is
 * written before the closing tag is checked, so output is valid only once the decrypting call has
 * returned without throwing.
 */
#include "companions/vaultread/VaultCipher.h"

#include "core/Utils/FileDescriptor.h"
#include "core/Utils/FolderWalk.h"
#include "core/Utils/RunFolder.h"
#include "core/Utils/TextExtraction/RegularFile.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

namespace quarn::vault {

namespace fs = std::filesystem;

namespace {

// These values define the format together. Only the magic, salt, nonce and tag are stored in a
// file, not the sizes or the iteration count, so changing one of them makes existing backups
// unreadable.
constexpr std::string_view kMagic = "QVAULT01";
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kKeySize = 32;
constexpr int kIterations = 100'000;
constexpr std::size_t kBufferSize = 64 * 1024;

using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The owning pointer frees the context on every way out, including the exceptions thrown halfway
// through a file.
Context newContext()
{
    Context context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        throw VaultError("cannot create a cipher context");
    return context;
}

// The salt must point at kSaltSize readable bytes, as no length is passed. The iterations are run
// anew for every file, so a folder of many small files spends much of its time here.
std::array<unsigned char, kKeySize> deriveKey(const std::string& password, const unsigned char* salt)
{
    std::array<unsigned char, kKeySize> key{};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(kSaltSize),
                          kIterations, EVP_sha256(), static_cast<int>(key.size()), key.data())
        != 1)
        throw VaultError("cannot derive the key");
    return key;
}

// Opened without following a link, and never waiting: a FIFO put in the
// file's place after the folder was listed is refused at once.
FileDescriptor openInput(const fs::path& path)
{
    std::error_code failure;
    std::optional<RegularFile> file = RegularFile::open(path, RegularFile::Links::refuse, failure);
    if (!file)
        throw VaultError("cannot read " + path.string() + ": " + failure.message());
    // Ownership moves from the RegularFile to the FileDescriptor, so the descriptor is closed
    // once, by the latter.
    return FileDescriptor(file->release());
}

// Asks the open descriptor, not the path, so the size belongs to the file being read even if
// another has since taken its name.
std::uintmax_t sizeOf(const FileDescriptor& file, const fs::path& path)
{
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throw VaultError("cannot read " + path.string() + ": " + std::generic_category().message(errno));
    return static_cast<std::uintmax_t>(status.st_size);
}

// Fills the buffer; false when the file ends first.
bool readExactly(const FileDescriptor& input, std::span<unsigned char> buffer, const fs::path& path)
{
    // One read may return less than asked, so the rest is asked for again: 4096 of 65536 bytes
    // leaves 61440. An empty buffer counts as filled without a read.
    for (std::size_t filled = 0; filled < buffer.size();) {
        const std::size_t count =
            input.readSome(reinterpret_cast<char*>(buffer.data() + filled), buffer.size() - filled, path);
        if (count == 0)
            return false;
        filled += count;
    }
    return true;
}

// Replaces the content of an existing file, unlike the opener in decryptFolder, which refuses one.
FileDescriptor openOutput(const fs::path& path)
{
    return openFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0644, "Failed to write");
}

void write(const FileDescriptor& output, std::span<const unsigned char> bytes, const fs::path& path)
{
    output.writeAll(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
}

// Calls `each` with every regular file below the entries `names` of the open
// folder `folder`, shown as `shown`: its path, its path relative to `shown` and
// its status, through one walk that holds a bounded number of descriptors
// however deep the folders go. Links and other special files are passed over.
template <typename EachFile>
void forEachRegularFileBelow(const FileDescriptor& folder, const fs::path& shown, const std::vector<std::string>& names,
                             const char* failure, EachFile each)
{
    const auto visit = [&](FolderPath& at, const std::string& name, const fs::path& path) {
        struct stat status {};
        // The status is taken relative to the folder the walk has open, and of a link itself
        // rather than its target, so a link matches neither test below.
        if (::fstatat(at.folder().get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            throw fs::filesystem_error(failure, path, std::error_code(errno, std::generic_category()));
        // Folders are entered but never passed to `each`, so an empty folder leaves no trace in a
        // copy made through this walk.
        if (S_ISDIR(status.st_mode))
            return FolderVisitor::Next::walkInto;
        if (S_ISREG(status.st_mode))
            each(path, path.lexically_relative(shown), status);
        return FolderVisitor::Next::sibling;
    };
    for (const std::string& name : names)
        walkFolderEntry(folder, name, shown / name, failure, {.entry = visit, .leave = {}});
}

// Calls `each` with every regular file below `from` and its path relative to `from`.
template <typename EachFile>
void forEachRegularFile(const fs::path& from, EachFile each)
{
    // A trailing slash leaves the path without a file name; "backup/" becomes "backup" here.
    const fs::path root = from.has_filename() ? from : from.parent_path();
    const FileDescriptor folder = openFile(root, O_RDONLY | O_DIRECTORY, 0, "Failed to read");
    forEachRegularFileBelow(folder, root, folderEntries(folder, root), "Failed to read",
                            [&](const fs::path& file, const fs::path& relative, const struct stat&) {
                                each(file, relative);
                            });
}

// Makes the folders of `relative` below the open folder `to` where missing,
// each relative to `to`.
void makeFoldersAt(const FileDescriptor& to, const fs::path& relative, const fs::path& shownTo)
{
    fs::path folder;
    // For "a/b/c" this makes "a", "a/b" and "a/b/c" in turn. A folder that exists is accepted,
    // since files of one folder share their parents, and an empty path, from a file at the top,
    // makes nothing.
    for (const fs::path& component : relative) {
        folder /= component;
        if (::mkdirat(to.get(), folder.c_str(), 0777) != 0 && errno != EEXIST)
            throw fs::filesystem_error("Failed to write", shownTo / folder,
                                       std::error_code(errno, std::generic_category()));
    }
}

// Decrypts `encrypted` into the file that `openPlain` opens once the file has
// shown itself to be in the format; `plain` names it in errors.
template <typename OpenPlain>
std::uintmax_t decrypt(const fs::path& encrypted, OpenPlain openPlain, const fs::path& plain, const std::string& password,
             const Checkpoint& checkpoint)
{
    // An empty function would throw when called, so a caller that gave no checkpoint is catered
    // for here and in the loop.
    if (checkpoint)
        checkpoint();
    const FileDescriptor input = openInput(encrypted);
    const std::uintmax_t size = sizeOf(input, encrypted);
    const std::size_t header = kMagic.size() + kSaltSize + kNonceSize;
    std::array<unsigned char, header> head{};
    // The header takes 8 + 16 + 12 = 36 bytes and the tag 16, so the smallest valid file has 52
    // and holds an empty plaintext. The size must be tested first, or the subtraction that gives
    // `remaining` would wrap around for a shorter file.
    if (size < header + kTagSize || !readExactly(input, head, encrypted)
        || std::string_view(reinterpret_cast<const char*>(head.data()), kMagic.size()) != kMagic)
        throw VaultError(encrypted.string() + " is not an encrypted backup file");
    const unsigned char* salt = head.data() + kMagic.size();
    const unsigned char* nonce = salt + kSaltSize;
    // A wrong password goes unnoticed here: it merely yields another key, and only the tag check
    // at the end tells.
    const auto key = deriveKey(password, salt);

    Context context = newContext();
    // No nonce length is set because GCM's default in OpenSSL is 12 bytes, which kNonceSize must
    // match.
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1)
        throw VaultError("cannot start the cipher");

    // Opened only now, so a file that is not in the format, or a failure to derive the key,
    // neither creates nor truncates an output.
    FileDescriptor output = openPlain();
    std::vector<unsigned char> in(kBufferSize);
    std::vector<unsigned char> out(kBufferSize + 16);
    // Counts the ciphertext alone, so the tag is never fed to the cipher as data. A file of 100052
    // bytes leaves 100000, read as chunks of 65536 and 34464.
    std::uintmax_t remaining = size - header - kTagSize;
    int produced = 0;
    while (remaining > 0) {
        if (checkpoint)
            checkpoint();
        // The minimum is taken in the wide type before narrowing, so a huge remainder is not cut
        // off; a chunk never exceeds the buffer and so fits the int that OpenSSL takes.
        const auto chunk = std::span(in).first(static_cast<std::size_t>(std::min<std::uintmax_t>(remaining, in.size())));
        // The size was read once at the start, so a file that shrinks meanwhile ends up here.
        if (!readExactly(input, chunk, encrypted))
            throw VaultError("cannot read " + encrypted.string() + ": it ended early");
        if (EVP_DecryptUpdate(context.get(), out.data(), &produced, chunk.data(), static_cast<int>(chunk.size())) != 1)
            throw VaultError("cannot decrypt " + encrypted.string());
        write(output, std::span(out.data(), static_cast<std::size_t>(produced)), plain);
        remaining -= chunk.size();
    }
    std::array<unsigned char, kTagSize> tag{};
    // The loop consumed exactly the ciphertext, so the tag is next in the input. It has to be set
    // before the final call, which compares it with the one computed over everything decrypted; a
    // changed byte and a wrong key fail alike, hence the message naming both.
    if (!readExactly(input, tag, encrypted)
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data()) != 1
        || EVP_DecryptFinal_ex(context.get(), out.data(), &produced) != 1)
        throw VaultError("wrong password, or " + encrypted.string() + " is damaged");
    // Closed by hand so that a delayed write error is thrown; a destructor could not report it.
    output.close(plain);
    // GCM adds no padding, so the plaintext is as long as the ciphertext.
    return size - header - kTagSize;
}

} // namespace

void encryptFile(const fs::path& plain, const fs::path& encrypted, const std::string& password)
{
    std::array<unsigned char, kSaltSize> salt{};
    std::array<unsigned char, kNonceSize> nonce{};
    // Both must be fresh for each file: GCM loses its protection if a nonce repeats under one key,
    // and a new salt also gives each file its own key.
    if (RAND_bytes(salt.data(), salt.size()) != 1 || RAND_bytes(nonce.data(), nonce.size()) != 1)
        throw VaultError("no random bytes");
    const auto key = deriveKey(password, salt.data());

    Context context = newContext();
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1)
        throw VaultError("cannot start the cipher");

    // The input is opened first, so a source that cannot be read leaves the target untouched.
    const FileDescriptor input = openInput(plain);
    FileDescriptor output = openOutput(encrypted);
    // The order of these three writes is the layout that decrypt takes apart by offset.
    write(output, std::span(reinterpret_cast<const unsigned char*>(kMagic.data()), kMagic.size()), encrypted);
    write(output, salt, encrypted);
    write(output, nonce, encrypted);

    std::vector<unsigned char> in(kBufferSize);
    std::vector<unsigned char> out(kBufferSize + 16);
    int produced = 0;
    // Short reads do no harm, as GCM works as a stream and the chunk borders do not show in the
    // ciphertext. An empty file skips the loop and becomes 52 bytes: header and tag.
    while (const std::size_t count = input.readSome(reinterpret_cast<char*>(in.data()), in.size(), plain)) {
        if (EVP_EncryptUpdate(context.get(), out.data(), &produced, in.data(), static_cast<int>(count)) != 1)
            throw VaultError("cannot encrypt " + plain.string());
        write(output, std::span(out.data(), static_cast<std::size_t>(produced)), encrypted);
    }
    std::array<unsigned char, kTagSize> tag{};
    // The tag exists only once the final call has taken in everything, so it is fetched after it
    // and written last.
    if (EVP_EncryptFinal_ex(context.get(), out.data(), &produced) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()), tag.data()) != 1)
        throw VaultError("cannot finish " + plain.string());
    write(output, std::span(out.data(), static_cast<std::size_t>(produced)), encrypted);
    write(output, tag, encrypted);
    output.close(encrypted);
}

void decryptFile(const fs::path& encrypted, const fs::path& plain, const std::string& password,
                 const Checkpoint& checkpoint)
{
    // The opener is passed as a function so that decrypt decides when the target is truncated; the
    // returned size is not needed here.
    decrypt(encrypted, [&] { return openOutput(plain); }, plain, password, checkpoint);
}

bool isEncryptedFile(const fs::path& file)
{
    // Never waits: a named pipe in the backup's place would block the reader.
    std::optional<RegularFile> opened = RegularFile::open(file, RegularFile::Links::refuse);
    const std::optional<std::string> head = opened ? opened->readAt(kMagic.size(), 0) : std::nullopt;
    // An empty optional equals no string, so a file that could not be opened or read gives false.
    // Only the magic is compared: neither the password nor the rest of the file is tested.
    return head == kMagic;
}

void encryptFolder(const fs::path& from, const fs::path& to, const std::string& password)
{
    forEachRegularFile(from, [&](const fs::path& file, const fs::path& relative) {
        // The encrypted file's folder must exist before it is opened; for a file at the top this
        // makes `to` itself.
        fs::create_directories((to / relative).parent_path());
        encryptFile(file, to / relative, password);
    });
}

std::vector<DecryptedFile> decryptFolder(const fs::path& from, const FileDescriptor& to, const fs::path& shownTo,
                                         const std::string& password, const Checkpoint& checkpoint)
{
    std::vector<DecryptedFile> decrypted;
    forEachRegularFile(from, [&](const fs::path& file, const fs::path& relative) {
        // A folder holding a file of the mark's name would be taken, once
        // decrypted, for a run's own folder, which a later run removes.
        fs::path named = from;
        // Each component is tested, not just the file name, and `named` grows along with it, so
        // the error shows the path up to the offending one. This comes before anything is made for
        // the file.
        for (const fs::path& component : relative) {
            named /= component;
            if (RunFolder::takesMarkName(component.string()))
                throw VaultError(named.string() + " is not decrypted: a file of its name marks a folder that a run"
                                                  " of the tool made and a later run removes");
        }
        // openat creates only the file, so its folders have to be there first.
        makeFoldersAt(to, relative.parent_path(), shownTo);
        const fs::path plain = shownTo / relative;
        const auto openPlain = [&] {
            FileDescriptor output(
                ::openat(to.get(), relative.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
            if (!output.isOpen())
                throw fs::filesystem_error("Failed to write", plain, std::error_code(errno, std::generic_category()));
            return output;
        };
        // The entry is added only after decrypt has returned, so the list holds just files whose
        // tag matched. An exception ends the walk, loses the list and leaves earlier files for the
        // caller to remove.
        decrypted.push_back({relative, decrypt(file, openPlain, plain, password, checkpoint)});
    });
    return decrypted;
}

void verifyMovedFiles(const FileDescriptor& folder, const fs::path& shown, const std::vector<std::string>& entries,
                      const std::vector<DecryptedFile>& files)
{
    // The sizes found, by path: a tree, as the names come from the backup.
    std::map<fs::path, std::uintmax_t> found;
    // The paths come out relative to `shown`, the same form that decryptFolder recorded, so both
    // sides can be matched directly.
    forEachRegularFileBelow(folder, shown, entries, "Cannot read back",
                            [&](const fs::path&, const fs::path& relative, const struct stat& status) {
                                found.emplace(relative, static_cast<std::uintmax_t>(status.st_size));
                            });
    for (const DecryptedFile& file : files) {
        const auto there = found.find(file.relative);
        // A link or folder standing at the path counts as missing too, since the walk reports
        // regular files only.
        if (there == found.end())
            throw VaultError((shown / file.relative).string() + " was decrypted but is missing from the output");
        // Only sizes are compared, not contents: a file emptied by the move shows as 0 bytes
        // against the number decrypted.
        if (there->second != file.size)
            throw VaultError((shown / file.relative).string() + " holds " + std::to_string(there->second)
                             + " bytes in the output, not the " + std::to_string(file.size) + " decrypted");
    }
}

} // namespace quarn::vault
