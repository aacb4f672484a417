// Which window-system platform Ostrel asks Qt for, from the environment a
// session sets and the arguments the user gave, and where stay-on-top works.
#include "PlatformChoice.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformArguments, XWaylandInAWaylandSessionUnlessTheUserChose) {
    // Qt tries the platforms in this list from left to right, so Wayland remains the fallback if
    // xcb cannot be loaded.
    const std::vector<std::string> onX11 = {"-platform", "xcb;wayland"};
    // An empty result adds no arguments and leaves the choice to Qt and the user.
    const std::vector<std::string> none;
    struct TCase {
        const char* name;
        TEnvironment environment;
        std::vector<std::string> arguments;
        std::vector<std::string> expected;
    };
    // What a GNOME or KDE Wayland session sets, with XWayland running.
    const TEnvironment wayland = {
        {"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}};
    // Each variant differs from the base session in a single variable, so a failing case points at
    // that variable.
    TEnvironment noXWayland = wayland;
    noXWayland.erase("DISPLAY");
    TEnvironment chosen = wayland;
    chosen["QT_QPA_PLATFORM"] = "wayland";
    TEnvironment chosenEmpty = wayland;
    chosenEmpty["QT_QPA_PLATFORM"] = "";
    TEnvironment displayEmpty = wayland;
    displayEmpty["DISPLAY"] = "";
    // Together with sessionOnly this shows that either variable alone is enough to mark a Wayland
    // session.
    TEnvironment socketOnly = wayland;
    socketOnly.erase("XDG_SESSION_TYPE");
    TEnvironment sessionOnly = wayland;
    sessionOnly.erase("WAYLAND_DISPLAY");
    // The first argument is the program's name and not an option, so a lone "-platform" there is
    // no choice by the user.
    const TCase cases[] = {
        {"Wayland with XWayland", wayland, {"ostrel"}, onX11},
        {"Wayland without XWayland", noXWayland, {"ostrel"}, none},
        {"an empty DISPLAY is none", displayEmpty, {"ostrel"}, none},
        {"QT_QPA_PLATFORM set", chosen, {"ostrel"}, none},
        {"QT_QPA_PLATFORM set empty is not set", chosenEmpty, {"ostrel"}, onX11},
        {"-platform given", wayland, {"ostrel", "-platform", "wayland"}, none},
        {"--platform given", wayland, {"ostrel", "--platform", "offscreen"}, none},
        {"other arguments", wayland, {"ostrel", "-style", "fusion"}, onX11},
        {"a program named -platform", wayland, {"-platform"}, onX11},
        {"only the Wayland socket", socketOnly, {"ostrel"}, onX11},
        {"only the session type", sessionOnly, {"ostrel"}, onX11},
        {"X11 session", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, {"ostrel"}, none},
        {"no session at all", {}, {"ostrel"}, none},
        {"no arguments at all", wayland, {}, onX11},
    };
    for (const TCase& c : cases) {
        // The name tells which row failed; the remaining rows are still checked.
        EXPECT_EQ(PlatformArguments(c.environment, c.arguments), c.expected) << c.name;
    }
}

TEST(StayOnTopAvailable, EverywhereButOnWayland) {
    for (const char* name : {"xcb", "windows", "offscreen", "cocoa", "minimal"}) {
        EXPECT_TRUE(StayOnTopAvailable(name)) << name;
    }
    // Variants such as wayland-egl count as Wayland too, so comparing with the exact name
    // "wayland" would not be enough.
    for (const char* name : {"wayland", "wayland-egl", "wayland-brcm"}) {
        EXPECT_FALSE(StayOnTopAvailable(name)) << name;
    }
}

} // namespace
