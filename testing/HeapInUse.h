#pragma once

#include "testing/Sanitizers.h"

#include <malloc.h>

#include <cstddef>

#ifdef QUARN_ADDRESS_SANITIZER
// The sanitizer runtime's count of the bytes in use; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace quarn::testing {

// The bytes the process holds from the allocator, whichever allocator it is,
// large blocks that glibc maps on their own included.
inline std::size_t heapInUse()
{
#ifdef QUARN_ADDRESS_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 usage = mallinfo2();
    return usage.uordblks + usage.hblkhd;
#endif
}

} // namespace quarn::testing
