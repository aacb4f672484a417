// What tells this boot of the machine from every other: interface counters
// start over at a boot, so counters kept across Ostrel's restarts are
// compared only within one.
//
// Linux: the kernel's random boot id (/proc/sys/kernel/random/boot_id).
// Windows: the boot time, now less the tick count, to the minute. That
// difference drifts as the wall clock is corrected, and a minute has edges:
// `known`, an identity an earlier call gave (the store keeps the newest),
// is returned again when it lies within 90 s of the computed boot time.
// Two boots that close together would need a boot shorter than that.
//
// Empty when the platform does not say: a boot not known is never the same.
#pragma once

#include <string>
#include <string_view>

std::string BootIdentity(std::string_view known);
