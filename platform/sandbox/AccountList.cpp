/*
 * Derives PBKDF2 keys from passwords and keeps them, with their salts and iteration counts, in a
 * JSON list of accounts. A record is made from a password or read back from the list, and a later
 * password is checked by deriving a key again with the record's own salt and count. Salt and key
 * pass through hex on their way to and from the file. Storing reads the whole list, changes one
 * entry and writes everything back through a temporary file, so entries of other names survive.
 */
#include "platform/sandbox/AccountList.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace quarn::platform {
namespace {

// Returns an empty vector when the derivation fails. A record made from it matches nothing, and
// matches sees a candidate whose size differs from the stored key's.
std::vector<std::uint8_t> pbkdf2Sha256(const std::string& password, const std::vector<std::uint8_t>& salt,
                                       std::uint32_t iterations, std::size_t length)
{
    std::vector<std::uint8_t> key(length);
    const int derived = PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                                          static_cast<int>(key.size()), key.data());
    if (derived != 1)
        return {};
    return key;
}

// Gives nothing for text that is not hex, such as an odd number of digits. "0aff" gives the two
// bytes 0a and ff. The buffer belongs to OpenSSL's allocator, so it is copied and released with
// OPENSSL_free.
std::optional<std::vector<std::uint8_t>> bytesFromHex(const std::string& hex)
{
    long length = 0;
    unsigned char* buffer = OPENSSL_hexstr2buf(hex.c_str(), &length);
    if (!buffer)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(buffer, buffer + length);
    OPENSSL_free(buffer);
    return bytes;
}

std::string hexFromBytes(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const auto byte : bytes) {
        // High half first: 0x3f becomes "3", then "f".
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

json toJson(const std::string& name, const PasswordRecord& record)
{
    return {{"name", name},
            {"salt", hexFromBytes(record.salt)},
            {"iterations", record.iterations},
            {"derivedKey", hexFromBytes(record.derivedKey)}};
}

// Must hold before list["accounts"] is used on a const list, where a missing key is undefined
// behaviour. Text that failed to parse is a discarded value, not an object, so it fails here too.
bool isAccountList(const json& list)
{
    return list.is_object() && list.contains("accounts") && list["accounts"].is_array();
}

// An entry that is no object, or whose name is no string, compares unequal instead of throwing.
bool isAccountNamed(const json& account, const std::string& name)
{
    return account.is_object() && account.contains("name") && account["name"] == name;
}

// Writes text to a new file beside file, readable by its owner only, and puts
// it in file's place, so a reader sees either the old list or the new one.
void replaceAtomically(const fs::path& file, const std::string& text)
{
    // The temporary file lies in the same directory because rename works only within one file
    // system. mkostemp overwrites the six X in place, so the string then holds the real name.
    std::string temporary = file.string() + ".XXXXXX";
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(errno));
    auto fail = [&](const std::string& what) {
        // close and unlink may change errno, so it is saved first for the message.
        const int error = errno;
        ::close(descriptor);
        ::unlink(temporary.c_str());
        throw std::runtime_error("cannot " + what + " " + file.string() + ": " + std::strerror(error));
    };
    // Set before any text is written. The rename carries this mode over, whatever the old file's
    // mode was.
    if (::fchmod(descriptor, S_IRUSR | S_IWUSR) != 0)
        fail("protect");
    // write may take only part of the text, so each round continues after the bytes already taken.
    // An interrupted call is repeated from the same place.
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            fail("write");
        written += static_cast<std::size_t>(count);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    if (::fsync(descriptor) != 0)
        fail("write");
    // The descriptor must not be closed a second time after a failed close, so this path does not
    // go through fail.
    if (::close(descriptor) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(error));
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw std::runtime_error("cannot replace " + file.string() + ": " + std::strerror(error));
    }
}

} // namespace

PasswordRecord PasswordRecord::make(const std::string& password, std::vector<std::uint8_t> salt,
                                    std::uint32_t iterations)
{
    PasswordRecord record{std::move(salt), iterations, {}};
    // The salt parameter has been moved from by now, so the key is derived from record.salt.
    record.derivedKey = pbkdf2Sha256(password, record.salt, iterations, keyLength);
    return record;
}

PasswordRecord PasswordRecord::makeSalted(const std::string& password)
{
    std::vector<std::uint8_t> salt(saltLength);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("no random bytes for a password salt");
    return make(password, std::move(salt), defaultIterations);
}

bool PasswordRecord::matches(const std::string& password) const
{
    // Without this check an empty key would equal an empty candidate, and any password would
    // match.
    if (derivedKey.empty() || iterations == 0)
        return false;
    // Derives as many bytes as the record holds, so a key of a length other than keyLength can
    // still be compared. The sizes are compared first because CRYPTO_memcmp reads that many bytes
    // from both sides.
    const auto candidate = pbkdf2Sha256(password, salt, iterations, derivedKey.size());
    return candidate.size() == derivedKey.size()
        && CRYPTO_memcmp(candidate.data(), derivedKey.data(), derivedKey.size()) == 0;
}

namespace AccountList {

std::optional<PasswordRecord> read(const fs::path& file, const std::string& name)
{
    std::ifstream stream(file);
    if (!stream)
        return std::nullopt;
    // With exceptions turned off, bad JSON gives a discarded value, which the next check turns
    // away.
    const json list = json::parse(stream, nullptr, false);
    if (!isAccountList(list))
        return std::nullopt;
    for (const auto& account : list["accounts"]) {
        if (!isAccountNamed(account, name))
            continue;
        // The first entry of that name decides: if a field is missing, has the wrong type or is
        // not hex, the result is empty and no later duplicate is tried.
        try {
            auto salt = bytesFromHex(account.at("salt").get<std::string>());
            auto key = bytesFromHex(account.at("derivedKey").get<std::string>());
            if (!salt || !key)
                return std::nullopt;
            return PasswordRecord{std::move(*salt), account.at("iterations").get<std::uint32_t>(), std::move(*key)};
        } catch (const json::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool store(const fs::path& file, const std::string& name, const PasswordRecord& record)
{
    if (name.empty())
        throw std::runtime_error("an account needs a short name");
    json list = {{"accounts", json::array()}};
    // A file that opens has to parse as an account list, since writing back anything else would
    // lose its content. Otherwise the empty list above is the start.
    if (std::ifstream stream(file); stream) {
        list = json::parse(stream, nullptr, false);
        if (!isAccountList(list))
            throw std::runtime_error(file.string() + " is not an account list; left unchanged");
    }
    auto& accounts = list["accounts"];
    const auto first = std::find_if(accounts.begin(), accounts.end(),
                                     [&](const json& account) { return isAccountNamed(account, name); });
    const bool replaced = first != accounts.end();
    // Replaces the first match, the same entry that read finds, and keeps its place in the array.
    // The entry is replaced whole, so fields other than the four of toJson are dropped.
    if (replaced)
        *first = toJson(name, record);
    else
        accounts.push_back(toJson(name, record));
    // A bare file name has no parent to create. The directory must exist before the temporary file
    // is made in it.
    if (!file.parent_path().empty())
        fs::create_directories(file.parent_path());
    replaceAtomically(file, list.dump(2) + '\n');
    return replaced;
}

} // namespace AccountList
} // namespace quarn::platform
