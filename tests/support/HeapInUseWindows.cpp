#include "HeapInUse.h"

#include <malloc.h>

// The C runtime's heap, which Qt's DLLs share with the program, walked block
// by block; nothing keeps a running count.
std::uint64_t HeapInUse() {
    std::uint64_t used = 0;
    _HEAPINFO block{};
    while (_heapwalk(&block) == _HEAPOK) {
        if (block._useflag == _USEDENTRY) {
            used += block._size;
        }
    }
    return used;
}
