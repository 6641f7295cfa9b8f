/*
 * Drops requests to run or stop the parser together with their callbacks, so code that waits for a
 * completion call will not get one from here.
 */
#include "core/Services/_Mocks/MockIleapService.h"

namespace quarn {

void MockIleapService::executeILeapp(const std::string&, const std::string&, const std::vector<Artifact>&,
                                     IleapProgressHandler, IleapCompletion)
{
}

void MockIleapService::terminateILeapp(std::function<void()>) {}

std::optional<std::filesystem::path> MockIleapService::writeArtifactsToFile(const std::vector<Artifact>&,
                                                                            const std::string&, bool) const
{
    return std::nullopt;
}

} // namespace quarn
