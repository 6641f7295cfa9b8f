#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarn::platform {

// How a local account's password is kept: PBKDF2-HMAC-SHA256 of the password
// with the account's own salt.
struct PasswordRecord {
    // Iterations for new records (the current OWASP figure for PBKDF2-HMAC-SHA256).
    static constexpr std::uint32_t defaultIterations = 600'000;
    static constexpr std::size_t saltLength = 16;
    static constexpr std::size_t keyLength = 32;

    std::vector<std::uint8_t> salt;
    std::uint32_t iterations = 0;
    std::vector<std::uint8_t> derivedKey;

    static PasswordRecord make(const std::string& password, std::vector<std::uint8_t> salt, std::uint32_t iterations);
    // A record with a fresh random salt and the default iterations.
    static PasswordRecord makeSalted(const std::string& password);
    // Compares in constant time; a record without a key matches nothing.
    bool matches(const std::string& password) const;
};

// The simulated Mac's local accounts, "<sandbox>/Users/accounts.json":
// {"accounts": [{"name", "salt" (hex), "iterations", "derivedKey" (hex)}]}.
// Names are short names, matched exactly.
namespace AccountList {

// The record of the account; empty when the file is missing or unreadable or
// does not list the account.
std::optional<PasswordRecord> read(const std::filesystem::path& file, const std::string& name);

// Adds the account or replaces its record, keeping the other accounts. The
// file is replaced atomically and readable by its owner only. Throws
// std::runtime_error when the name is empty or an existing file cannot be
// read as an account list (it is then left as it is).
// Returns whether an account of that name was replaced.
bool store(const std::filesystem::path& file, const std::string& name, const PasswordRecord& record);

} // namespace AccountList
} // namespace quarn::platform
