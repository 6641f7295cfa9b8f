#include "core/Services/AuthenticationService.h"

#include "core/Utils/QLogger.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fstream>
#include <sstream>

namespace quarn {
namespace {

void logInfo(const std::string& message)
{
    QLogger::log(message, QLogger::LogLevel::info);
}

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

} // namespace

const User& User::sample()
{
    static const User user("test", std::nullopt);
    return user;
}

PasswordRecord PasswordRecord::make(const std::string& password, std::vector<std::uint8_t> salt,
                                    std::uint32_t iterations)
{
    constexpr std::size_t keyLength = 32;
    PasswordRecord record{std::move(salt), iterations, {}};
    record.derivedKey = pbkdf2Sha256(password, record.salt, iterations, keyLength);
    return record;
}

bool PasswordRecord::matches(const std::string& password) const
{
    if (derivedKey.empty() || iterations == 0)
        return false;
    const auto candidate = pbkdf2Sha256(password, salt, iterations, derivedKey.size());
    return candidate.size() == derivedKey.size() &&
           CRYPTO_memcmp(candidate.data(), derivedKey.data(), derivedKey.size()) == 0;
}

AccountListFile::AccountListFile(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<PasswordRecord> AccountListFile::passwordRecord(const std::string& userName) const
{
    std::ifstream stream(file_);
    if (!stream)
        return std::nullopt;
    const auto list = nlohmann::json::parse(stream, nullptr, false);
    if (!list.is_object() || !list.contains("accounts") || !list["accounts"].is_array())
        return std::nullopt;
    for (const auto& account : list["accounts"]) {
        // The short name must match exactly: no prefix or case-folded match.
        if (!account.is_object() || account.value("name", std::string()) != userName)
            continue;
        try {
            auto salt = bytesFromHex(account.at("salt").get<std::string>());
            auto key = bytesFromHex(account.at("derivedKey").get<std::string>());
            if (!salt || !key)
                return std::nullopt;
            return PasswordRecord{std::move(*salt), account.at("iterations").get<std::uint32_t>(), std::move(*key)};
        } catch (const nlohmann::json::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

AuthenticationService::AuthenticationService(std::shared_ptr<const LocalAccountStore> accounts)
    : accounts_(std::move(accounts))
{
}

bool AuthenticationService::authenticateUser(const std::string& userName, const std::string& password) const
{
    if (password.empty() || !accounts_)
        return false;
    const auto record = accounts_->passwordRecord(userName);
    if (!record)
        return false;
    if (!record->matches(password)) {
        QLogger::log("Authentication failed: The password is incorrect.", QLogger::LogLevel::error);
        return false;
    }
    logInfo("Authentication success.");
    return true;
}

bool AuthenticationService::isBootEnvironment(const SysCmdUtility& runner,
                                              const std::filesystem::path& installationFolder,
                                              const std::filesystem::path& diskutil)
{
    std::error_code ignored;
    if (std::filesystem::exists(installationFolder, ignored)) {
        isBootEnv = true;
        logInfo("Boot Environment Detected = True");
        return true;
    }

    std::string output;
    try {
        output = runner.run(diskutil.string(), {"info", "/"}, diskutil.string());
    } catch (const std::exception& error) {
        logInfo("Failed to run diskutil info " + std::string(error.what()));
        isBootEnv = false;
        logInfo("Boot Environment Detected = False");
        return false;
    }

    logInfo(output);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Device Location:") == std::string::npos)
            continue;
        const bool external = line.find("External") != std::string::npos;
        isBootEnv = external;
        logInfo(std::string("Boot Environment Detected = ") + (external ? "true" : "false"));
        return external;
    }
    isBootEnv = false;
    logInfo("Boot Environment Detected = False");
    return false;
}

} // namespace quarn
