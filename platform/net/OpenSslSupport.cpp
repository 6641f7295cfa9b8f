/*
 * Turns the oldest error queued by OpenSSL into an exception, emptying the queue so later reports
 * don't repeat it.
 */
#include "platform/net/OpenSslSupport.h"

#include <openssl/err.h>

#include <stdexcept>

namespace quarn::platform {

void throwOpenSslError(const std::string& what)
{
    char detail[256] = "";
    ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
    ERR_clear_error();
    throw std::runtime_error(what + ": " + detail);
}

} // namespace quarn::platform
