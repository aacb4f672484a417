/*
 * Decides from the environment and the command line whether QApplication gets an extra platform
 * argument. PlatformEnvironment copies the variables, PlatformArguments decides from that copy,
 * and TApplicationArguments joins the result to argv in the form Qt expects. All this has to come
 * before QApplication is constructed, as it picks its platform then.
 */
#include "PlatformChoice.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool IsSet(const TEnvironment& environment, const char* name) {
    const auto found = environment.find(name);
    // A variable that is set but empty counts as unset.
    return found != environment.end() && !found->second.empty();
}

} // namespace

std::vector<std::string> PlatformArguments(const TEnvironment& environment,
                                           const std::vector<std::string>& arguments) {
    if (IsSet(environment, "QT_QPA_PLATFORM")) {
        return {};
    }
    // Qt reads "-platform name" and "--platform name" (not the program's own
    // name, the first argument).
    const bool chosen = std::any_of(arguments.begin() + (arguments.empty() ? 0 : 1),
                                    arguments.end(), [](const std::string& argument) {
                                        return argument == "-platform" || argument == "--platform";
                                    });
    if (chosen) {
        return {};
    }
    const auto session = environment.find("XDG_SESSION_TYPE");
    const bool wayland = IsSet(environment, "WAYLAND_DISPLAY") ||
                         (session != environment.end() && session->second == "wayland");
    // Without DISPLAY there is no X server to name, so Qt's own choice stands.
    if (!wayland || !IsSet(environment, "DISPLAY")) {
        return {};
    }
    return {"-platform", "xcb;wayland"};
}

bool StayOnTopAvailable(std::string_view platformName) {
    // substr stops at the end of a shorter name, so "xcb" gives true.
    return platformName.substr(0, 7) != "wayland";
}

TEnvironment PlatformEnvironment() {
    TEnvironment environment;
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DISPLAY"}) {
        if (const char* value = std::getenv(name)) {
            environment[name] = value;
        }
    }
    return environment;
}

TApplicationArguments::TApplicationArguments(int argc, char** argv, const TEnvironment& environment)
    : added_(PlatformArguments(environment, std::vector<std::string>(argv, argv + argc))),
      values_(argv, argv + argc) {
    // By reference, because values_ keeps pointers into these strings; added_ must not change
    // afterwards.
    for (std::string& argument : added_) {
        values_.push_back(argument.data());
    }
    // Counted before the closing null that argv carries: one own argument and two added give 3,
    // with 4 pointers stored.
    count_ = static_cast<int>(values_.size());
    values_.push_back(nullptr);
}
