/*
 * Attaches to the parent's console and points stdout and stderr at it, leaving alone a stream that
 * already leads somewhere.
 */
#include "Console.h"

#include <windows.h>

#include <cstdio>

namespace {
bool Redirected(DWORD stream) {
    const HANDLE handle = GetStdHandle(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}
} // namespace

void UseParentConsole() {
    // Both are asked before attaching, because AttachConsole may set the standard handles itself
    // and hide what was redirected.
    const bool out = Redirected(STD_OUTPUT_HANDLE);
    const bool error = Redirected(STD_ERROR_HANDLE);
    if ((out && error) || !AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    // std::cout and std::cerr write through these.
    if (!out) {
        std::freopen("CONOUT$", "w", stdout);
    }
    if (!error) {
        std::freopen("CONOUT$", "w", stderr);
    }
}
