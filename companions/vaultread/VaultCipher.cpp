#include "companions/vaultread/VaultCipher.h"

#include "core/Utils/TextExtraction/RegularFile.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quarn::vault {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "QVAULT01";
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kKeySize = 32;
constexpr int kIterations = 100'000;
constexpr std::size_t kBufferSize = 64 * 1024;

using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

Context newContext()
{
    Context context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        throw VaultError("cannot create a cipher context");
    return context;
}

std::array<unsigned char, kKeySize> deriveKey(const std::string& password, const unsigned char* salt)
{
    std::array<unsigned char, kKeySize> key{};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(kSaltSize),
                          kIterations, EVP_sha256(), static_cast<int>(key.size()), key.data())
        != 1)
        throw VaultError("cannot derive the key");
    return key;
}

std::ifstream openInput(const fs::path& path)
{
    std::ifstream input(path, std::ios::binary);
    if (!input)
        throw VaultError("cannot read " + path.string());
    return input;
}

std::ofstream openOutput(const fs::path& path)
{
    std::ofstream output(path, std::ios::binary | std::ios::trunc);
    if (!output)
        throw VaultError("cannot write " + path.string());
    return output;
}

void write(std::ofstream& output, const unsigned char* bytes, std::size_t count, const fs::path& path)
{
    if (!output.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count)))
        throw VaultError("cannot write " + path.string());
}

template <typename EachFile>
void forEachRegularFile(const fs::path& from, const fs::path& to, EachFile each)
{
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
        if (!entry.is_regular_file() || entry.is_symlink())
            continue;
        const fs::path target = to / fs::relative(entry.path(), from);
        fs::create_directories(target.parent_path());
        each(entry.path(), target);
    }
}

} // namespace

void encryptFile(const fs::path& plain, const fs::path& encrypted, const std::string& password)
{
    std::array<unsigned char, kSaltSize> salt{};
    std::array<unsigned char, kNonceSize> nonce{};
    if (RAND_bytes(salt.data(), salt.size()) != 1 || RAND_bytes(nonce.data(), nonce.size()) != 1)
        throw VaultError("no random bytes");
    const auto key = deriveKey(password, salt.data());

    Context context = newContext();
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1)
        throw VaultError("cannot start the cipher");

    std::ifstream input = openInput(plain);
    std::ofstream output = openOutput(encrypted);
    write(output, reinterpret_cast<const unsigned char*>(kMagic.data()), kMagic.size(), encrypted);
    write(output, salt.data(), salt.size(), encrypted);
    write(output, nonce.data(), nonce.size(), encrypted);

    std::vector<unsigned char> in(kBufferSize);
    std::vector<unsigned char> out(kBufferSize + 16);
    int produced = 0;
    while (input.read(reinterpret_cast<char*>(in.data()), static_cast<std::streamsize>(in.size())) || input.gcount() > 0) {
        if (EVP_EncryptUpdate(context.get(), out.data(), &produced, in.data(), static_cast<int>(input.gcount())) != 1)
            throw VaultError("cannot encrypt " + plain.string());
        write(output, out.data(), static_cast<std::size_t>(produced), encrypted);
    }
    std::array<unsigned char, kTagSize> tag{};
    if (EVP_EncryptFinal_ex(context.get(), out.data(), &produced) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()), tag.data()) != 1)
        throw VaultError("cannot finish " + plain.string());
    write(output, out.data(), static_cast<std::size_t>(produced), encrypted);
    write(output, tag.data(), tag.size(), encrypted);
}

void decryptFile(const fs::path& encrypted, const fs::path& plain, const std::string& password)
{
    const std::uintmax_t size = fs::file_size(encrypted);
    const std::size_t header = kMagic.size() + kSaltSize + kNonceSize;
    if (size < header + kTagSize)
        throw VaultError(encrypted.string() + " is not an encrypted backup file");

    std::ifstream input = openInput(encrypted);
    std::array<unsigned char, header> head{};
    input.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    if (!input || std::string_view(reinterpret_cast<const char*>(head.data()), kMagic.size()) != kMagic)
        throw VaultError(encrypted.string() + " is not an encrypted backup file");
    const unsigned char* salt = head.data() + kMagic.size();
    const unsigned char* nonce = salt + kSaltSize;
    const auto key = deriveKey(password, salt);

    Context context = newContext();
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1)
        throw VaultError("cannot start the cipher");

    std::ofstream output = openOutput(plain);
    std::vector<unsigned char> in(kBufferSize);
    std::vector<unsigned char> out(kBufferSize + 16);
    std::uintmax_t remaining = size - header - kTagSize;
    int produced = 0;
    while (remaining > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uintmax_t>(remaining, in.size()));
        if (!input.read(reinterpret_cast<char*>(in.data()), static_cast<std::streamsize>(chunk)))
            throw VaultError("cannot read " + encrypted.string());
        if (EVP_DecryptUpdate(context.get(), out.data(), &produced, in.data(), static_cast<int>(chunk)) != 1)
            throw VaultError("cannot decrypt " + encrypted.string());
        write(output, out.data(), static_cast<std::size_t>(produced), plain);
        remaining -= chunk;
    }
    std::array<unsigned char, kTagSize> tag{};
    if (!input.read(reinterpret_cast<char*>(tag.data()), static_cast<std::streamsize>(tag.size()))
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data()) != 1
        || EVP_DecryptFinal_ex(context.get(), out.data(), &produced) != 1)
        throw VaultError("wrong password, or " + encrypted.string() + " is damaged");
}

bool isEncryptedFile(const fs::path& file)
{
    // Never waits: a named pipe in the backup's place would block the reader.
    std::optional<RegularFile> opened = RegularFile::open(file, RegularFile::Links::refuse);
    const std::optional<std::string> head = opened ? opened->readAt(kMagic.size(), 0) : std::nullopt;
    return head == kMagic;
}

void encryptFolder(const fs::path& from, const fs::path& to, const std::string& password)
{
    forEachRegularFile(from, to, [&](const fs::path& file, const fs::path& target) { encryptFile(file, target, password); });
}

void decryptFolder(const fs::path& from, const fs::path& to, const std::string& password)
{
    forEachRegularFile(from, to, [&](const fs::path& file, const fs::path& target) { decryptFile(file, target, password); });
}

} // namespace quarn::vault
