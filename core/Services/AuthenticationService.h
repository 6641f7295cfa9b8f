#pragma once

#include <atomic>

namespace quarn {

// Local account checks and the boot-environment answer. So far only the
// process-wide flag: false until the boot-environment test has run.
class AuthenticationService {
public:
    static inline std::atomic<bool> isBootEnv{false};
};

} // namespace quarn
