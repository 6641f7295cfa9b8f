#pragma once

#include "core/Utils/Bundle.h"
#include "core/Utils/ChildProcess.h"
#include "core/Utils/SystemInfo.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quarn {

// Completion of a decryption: no error on success, otherwise the failure.
using IOSBackupDecryptionCompletion = std::function<void(std::exception_ptr error)>;

class IOSBackupDecryptorType {
public:
    virtual ~IOSBackupDecryptorType() = default;
    virtual void decrypt(const std::string& inputPath, const std::string& outputPath, const std::string& password,
                         std::function<void()> onStart, IOSBackupDecryptionCompletion onCompletion) = 0;
    virtual void terminate() = 0;
};

// Decrypts an encrypted device backup with the companion reader "vaultread" of
// the core's resource bundle. The password reaches the reader on its standard
// input only; its argument on the command line is an empty placeholder, and
// the reader's output is logged with the password masked. `onStart` runs once,
// on the main thread, when the reader first prints; the completion runs on the
// main thread with nothing or a FileServiceError of domain "IOSBackupDecryptor"
// whose code is the reader's exit status.
class IOSBackupDecryptor final : public IOSBackupDecryptorType {
public:
    explicit IOSBackupDecryptor(const Bundle& bundle = Bundle::module(),
                                std::function<MacArchitecture()> architecture = [] { return currentMacArchitecture(); });

    void decrypt(const std::string& inputPath, const std::string& outputPath, const std::string& password,
                 std::function<void()> onStart, IOSBackupDecryptionCompletion onCompletion) override;
    // Asks the running reader to stop; its completion follows from its exit.
    void terminate() override;

    // The reader's arguments: input, output, the output type and the empty
    // password placeholder.
    static std::vector<std::string> arguments(const std::string& inputPath, const std::string& outputPath);
    // "vaultread_arm64" on Apple silicon, "vaultread_x86_64" otherwise.
    static std::string toolName(MacArchitecture architecture);

private:
    Bundle bundle_;
    std::function<MacArchitecture()> architecture_;
    std::shared_ptr<ChildProcess> process_ = std::make_shared<ChildProcess>();
};

} // namespace quarn
