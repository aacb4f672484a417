// What the window keeps for its user across restarts, in an INI file that a
// user can read: ostrel.ini in the folder OSTREL_CONFIG_DIR names, else in
// <the user's configuration folder>/ostrel (~/.config/ostrel on Linux,
// %LOCALAPPDATA%\ostrel on Windows).
//
// Loading never fails: a file that is missing gives the defaults; one that
// cannot be read or parsed gives the defaults and a warning through the
// logging category "ostrel.settings"; a value that is not what its key
// holds gives that key's default and a warning. Keys this version does not
// know are left in the file. Interfaces are named by InterfaceIdentity.
//
// Saving writes the whole set at once (replacing the file atomically) and
// reports a failure through the same category. A file that could not be
// read is first set aside as ostrel.ini.bad, so that saving never destroys
// what a user may still want from it.
#pragma once

#include "HistorySpan.h"
#include "Language.h"
#include "MiniMeterSettings.h"
#include "RateUnit.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <set>
#include <string>
#include <vector>

struct TWindowSettings {
    bool stayOnTop = false;
    // The window frame's top-left corner on the desktop, once the user moved it.
    std::optional<QPoint> position;
    // The interface the user last selected; empty for none.
    std::string selected;
    // Interfaces hidden one by one.
    std::set<std::string> hidden;
    // Every interface without hardware behind it is hidden, except those in
    // shownVirtual, which the user chose to see again.
    bool hideVirtual = false;
    std::set<std::string> shownVirtual;
    THistorySpan historySpan = THistorySpan::FiveMinutes;
    // The compact views (tray tool tip, mini meter) show rates in this unit.
    TRateUnit rateUnit = TRateUnit::Bytes;
    // The close box hides the window into the tray (when there is one).
    bool closeToTray = false;
    TMiniMeterSettings miniMeter;
    TLanguage language = TLanguage::Chinese;

    bool operator==(const TWindowSettings&) const = default;
};

// Whether a window at `position` (its frame's top-left) can be taken hold of
// on one of `screens` (their available areas): the middle of its title bar's
// left end lies on one.
bool PlaceOnAScreen(const QPoint& position, const QSize& size, const std::vector<QRect>& screens);

// Whether an interface of that identity and kind has no tab.
bool IsHiddenInterface(const TWindowSettings& settings, const std::string& identity,
                       bool isVirtual);

// Where the settings live: $OSTREL_CONFIG_DIR/ostrel.ini when it is set.
QString SettingsFilePath();

struct TLoadedSettings {
    TWindowSettings settings;
    // The file exists but could not be read or parsed.
    bool unreadable = false;
};

TLoadedSettings LoadWindowSettings(const QString& path);
// False, with a warning, when the file could not be written. `setAside`:
// move the present file to <path>.bad first.
bool SaveWindowSettings(const QString& path, const TWindowSettings& settings, bool setAside);
