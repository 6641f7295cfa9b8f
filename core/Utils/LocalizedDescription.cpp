/*
 * Rethrows the stored exception to learn its type: standard ones give what(), others a fixed
 * sentence, null an empty string.
 */
#include "core/Utils/LocalizedDescription.h"

namespace quarn {

std::string localizedDescription(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "The operation couldn't be completed.";
    }
}

} // namespace quarn
