#include "HeapPolicy.h"

#include <malloc.h>

void ApplyHeapPolicy() {
    // Fixed values also stop glibc's own adjusting of both thresholds.
    // Blocks below 32 MiB come from the heap, and up to 64 MiB of freed heap
    // stays mapped.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}
