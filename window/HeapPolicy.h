// How the C library's heap treats the memory of a polling pass.
//
// A pass allocates and frees the interface table twice over (the platform's
// block and the caller's array), megabytes at a thousand interfaces. glibc
// returns such a freed top of the heap to the kernel and maps it again on
// the next pass, and the page faults then cost a good part of what the
// kernel's own dump does (bench/README.md has the figures). Keeping it costs
// no more than the peak the pass reaches anyway.
#pragma once

// Call once, first thing in main. Where the C library has no such knobs it
// does nothing.
void ApplyHeapPolicy();
