// How the C library's heap treats the memory of a polling pass.
//
// A pass allocates and frees the interface table twice over (860 bytes a
// row: the reader's buffer and the caller's array), about 2 MB at a thousand
// interfaces. glibc returns such a freed top of the heap to the kernel and
// maps it again on the next pass, and the page faults then cost a third of
// what the kernel's own dump does. Keeping it costs no more than the peak
// the pass reaches anyway.
#pragma once

// Call once, first thing in main. Where the C library has no such knobs it
// does nothing.
void ApplyHeapPolicy();
