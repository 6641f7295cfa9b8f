#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <variant>

namespace quarn::updater {

// Failures that the image-restore service detects itself. A run that ends with
// one publishes it as UpdateError::unknown carrying this description.
class ImageRestoreError : public std::exception {
public:
    enum class Case { partitionNotFound, restoreFailed, dmgAttachFailed, diskImageNotFound, restoreToolNotFound };

    struct PartitionNotFound { std::string lookedFor; };
    struct RestoreFailed { std::int32_t exitCode; std::string message; };
    struct DmgAttachFailed {};
    struct DiskImageNotFound {};
    struct RestoreToolNotFound {};

    // Alternatives in the order of `Case`, so the index names the case.
    using Payload = std::variant<PartitionNotFound, RestoreFailed, DmgAttachFailed, DiskImageNotFound,
        RestoreToolNotFound>;

    static ImageRestoreError partitionNotFound(std::string lookedFor);
    static ImageRestoreError restoreFailed(std::int32_t exitCode, std::string message);
    static ImageRestoreError dmgAttachFailed();
    static ImageRestoreError diskImageNotFound();
    static ImageRestoreError restoreToolNotFound();

    Case errorCase() const { return static_cast<Case>(payload_.index()); }
    const Payload& payload() const { return payload_; }

    const std::string& errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    explicit ImageRestoreError(Payload payload);

    Payload payload_;
    std::string description_;
};

} // namespace quarn::updater
