#include "BootIdentity.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {
constexpr std::string_view Prefix = "windows-boot:";
constexpr long long Tolerance = 90; // seconds
} // namespace

std::string BootIdentity(std::string_view known) {
    using namespace std::chrono;
    // The tick count goes on through sleep and hibernation, as the counters
    // of a boot do.
    const milliseconds uptime{GetTickCount64()};
    const long long bootSeconds =
        duration_cast<seconds>((system_clock::now() - uptime).time_since_epoch()).count();
    if (known.substr(0, Prefix.size()) == Prefix) {
        const std::string minutes(known.substr(Prefix.size()));
        char* end = nullptr;
        const long long knownMinute = std::strtoll(minutes.c_str(), &end, 10);
        if (!minutes.empty() && end != nullptr && *end == '\0' &&
            std::llabs(knownMinute * 60 - bootSeconds) <= Tolerance) {
            return std::string(known);
        }
    }
    // To the nearest minute.
    const long long minute = (bootSeconds + 30) / 60;
    return std::string(Prefix) + std::to_string(minute);
}
