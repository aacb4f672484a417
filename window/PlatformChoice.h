// Which of Qt's window-system platforms Ostrel asks for, and whether the one
// it runs on lets a window stay above the others.
//
// A Wayland compositor lets no client keep its window on top. So in a
// Wayland session that offers XWayland (DISPLAY is set), Ostrel starts on
// X11 ("xcb", Wayland if that fails), unless the user chose a platform with
// QT_QPA_PLATFORM or -platform. Pure functions of what they are given.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// The environment variables that decide, by name; a missing name is unset.
using TEnvironment = std::map<std::string, std::string>;

// Arguments to add to the program's own for QApplication: none, or
// {"-platform", "xcb;wayland"}. `arguments` includes the program's name.
std::vector<std::string> PlatformArguments(const TEnvironment& environment,
                                           const std::vector<std::string>& arguments);

// False on Wayland platforms ("wayland", "wayland-egl", ...).
bool StayOnTopAvailable(std::string_view platformName);

// The variables PlatformArguments decides by, as this process has them.
TEnvironment PlatformEnvironment();

// The program's arguments with PlatformArguments' added, for QApplication,
// which keeps them for its whole life: this must outlive it.
class TApplicationArguments {
public:
    TApplicationArguments(int argc, char** argv, const TEnvironment& environment);
    TApplicationArguments(const TApplicationArguments&) = delete;
    TApplicationArguments& operator=(const TApplicationArguments&) = delete;

    int& Count() { return count_; }
    char** Values() { return values_.data(); }

private:
    std::vector<std::string> added_;
    std::vector<char*> values_;
    int count_ = 0;
};
