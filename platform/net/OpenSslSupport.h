#pragma once

#include <memory>
#include <string>

namespace quarn::platform {

template <auto Free>
struct OpenSslFree {
    template <typename T>
    void operator()(T* object) const { Free(object); }
};

// An OpenSSL object freed by its own free function.
template <typename T, auto Free>
using OpenSslOwned = std::unique_ptr<T, OpenSslFree<Free>>;

// Throws std::runtime_error with `what` and the first error on OpenSSL's error queue.
[[noreturn]] void throwOpenSslError(const std::string& what);

} // namespace quarn::platform
