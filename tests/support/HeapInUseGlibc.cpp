/*
 * Reads the in-use byte total from glibc's own malloc statistics.
 */
#include "HeapInUse.h"

#include <malloc.h>

std::uint64_t HeapInUse() {
    return mallinfo2().uordblks;
}
