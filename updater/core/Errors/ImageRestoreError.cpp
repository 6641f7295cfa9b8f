/*
 * Builds image-restore failures through named factories, each wrapping its data in one variant
 * alternative. The private constructor renders the text at once, so what() can return a pointer
 * into a stored string without allocating.
 */
#include "updater/core/Errors/ImageRestoreError.h"

#include "updater/core/Utils/Overloaded.h"

#include <utility>

namespace quarn::updater {
namespace {

std::string describe(const ImageRestoreError::Payload& payload)
{
    using E = ImageRestoreError;
    // The lambdas must agree on one return type, hence the explicit std::string around plain
    // literals. A new alternative needs its own lambda here or the visit does not compile.
    return std::visit(
        Overloaded{
            [](const E::PartitionNotFound& e) { return "Partition not found: " + e.lookedFor; },
            [](const E::RestoreFailed& e) {
                return "Image restore failed (exit " + std::to_string(e.exitCode) + "): " + e.message;
            },
            [](const E::DmgAttachFailed&) { return std::string("Failed to attach disk image"); },
            [](const E::DiskImageNotFound&) { return std::string("No disk image found inside DMG"); },
            [](const E::RestoreToolNotFound&) { return std::string("HALVEX Image-Restore not found in app bundle"); },
        },
        payload);
}

} // namespace

// The text is read from payload_, since the parameter has been moved from; payload_ must therefore
// stay declared before description_.
ImageRestoreError::ImageRestoreError(Payload payload)
    : payload_(std::move(payload)), description_(describe(payload_))
{
}

ImageRestoreError ImageRestoreError::partitionNotFound(std::string lookedFor)
{
    return ImageRestoreError(PartitionNotFound{std::move(lookedFor)});
}

ImageRestoreError ImageRestoreError::restoreFailed(std::int32_t exitCode, std::string message)
{
    return ImageRestoreError(RestoreFailed{exitCode, std::move(message)});
}

ImageRestoreError ImageRestoreError::dmgAttachFailed() { return ImageRestoreError(DmgAttachFailed{}); }
ImageRestoreError ImageRestoreError::diskImageNotFound() { return ImageRestoreError(DiskImageNotFound{}); }
ImageRestoreError ImageRestoreError::restoreToolNotFound() { return ImageRestoreError(RestoreToolNotFound{}); }

} // namespace quarn::updater
