// How much of the C library's heap the program holds: bytes allocated and
// not yet freed, counted by whoever runs the heap (AddressSanitizer when it
// replaces malloc, else the C library). Each system's way is a file of its
// own, chosen by the build.
#pragma once

#include <cstdint>

std::uint64_t HeapInUse();
