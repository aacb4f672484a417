/*
 * Satisfies the call with an empty body, leaving the heap's settings alone.
 */
#include "HeapPolicy.h"

void ApplyHeapPolicy() {}
