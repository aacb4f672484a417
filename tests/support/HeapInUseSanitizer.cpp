#include "HeapInUse.h"

#include <cstddef>

// GCC's runtime has the call but does not ship clang's header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

std::uint64_t HeapInUse() {
    return __sanitizer_get_current_allocated_bytes();
}
