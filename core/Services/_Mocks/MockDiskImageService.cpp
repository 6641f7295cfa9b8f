/*
 * Completes an imaging request at once with a default result, leaving the sources unread and the
 * destination untouched.
 */
#include "core/Services/_Mocks/MockDiskImageService.h"

namespace quarn {

std::future<DiskImageServiceType::ImagingResult> MockDiskImageService::executeImaging(
    std::vector<std::filesystem::path>, std::string, std::filesystem::path, std::filesystem::path,
    std::optional<std::string>)
{
    std::promise<ImagingResult> result;
    // Fulfilled before the future is taken, so the caller never waits.
    result.set_value({});
    return result.get_future();
}

void MockDiskImageService::terminateImaging(std::function<void()>) {}

} // namespace quarn
