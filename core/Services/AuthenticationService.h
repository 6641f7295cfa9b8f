#pragma once

#include "core/Utils/SysCmdUtility.h"
#include "platform/HostPaths.h"
#include "platform/sandbox/AccountList.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quarn {

// An account name with an optional password.
class User {
public:
    User(std::string userName, std::optional<std::string> password)
        : userName_(std::move(userName)), password_(std::move(password))
    {
    }
    virtual ~User() = default;

    const std::string& userName() const { return userName_; }
    const std::optional<std::string>& password() const { return password_; }

    // The shared sample account "test". It carries no password: a password
    // belongs in the account store, never in the program.
    static const User& sample();

private:
    std::string userName_;
    std::optional<std::string> password_;
};

// How a local account's password is kept (PBKDF2-HMAC-SHA256, salted).
using PasswordRecord = platform::PasswordRecord;

// Where the Mac's local accounts are looked up by their short name.
class LocalAccountStore {
public:
    virtual ~LocalAccountStore() = default;
    virtual std::optional<PasswordRecord> passwordRecord(const std::string& userName) const = 0;
};

// The simulated Mac's account list (platform::AccountList, written by
// `macsim add-account`). A file that is missing or unreadable lists no accounts.
class AccountListFile final : public LocalAccountStore {
public:
    explicit AccountListFile(std::filesystem::path file = platform::HostPaths::accountListFile());
    std::optional<PasswordRecord> passwordRecord(const std::string& userName) const override;

private:
    std::filesystem::path file_;
};

// Local account checks and the boot-environment test.
class AuthenticationService {
public:
    // Whether the program runs from an installer or external boot environment;
    // false until isBootEnvironment() has run.
    static inline std::atomic<bool> isBootEnv{false};

    // Answers from the installation folder, else from "Device Location:" of
    // `diskutil info /`, and stores the answer in isBootEnv.
    static bool isBootEnvironment(const SysCmdUtility& runner = SysCmdUtility(),
                                  const std::filesystem::path& installationFolder =
                                      platform::HostPaths::systemInstallationFolder(),
                                  const std::filesystem::path& diskutil = platform::HostPaths::diskutil());

    explicit AuthenticationService(std::shared_ptr<const LocalAccountStore> accounts =
                                       std::make_shared<AccountListFile>());
    virtual ~AuthenticationService() = default;

    // True when the account exists and the password is its password. An empty
    // password never authenticates; the password is never logged.
    virtual bool authenticateUser(const std::string& userName, const std::string& password) const;

private:
    std::shared_ptr<const LocalAccountStore> accounts_;
};

} // namespace quarn
