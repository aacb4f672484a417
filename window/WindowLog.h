// Every logging category of the window, each reporting at warning level. A
// user silences one with QT_LOGGING_RULES, e.g. "ostrel.usage.warning=false";
// the README lists them.
#pragma once

#include <QLoggingCategory>

// "ostrel.window": a polling pass or a selection that failed.
Q_DECLARE_LOGGING_CATEGORY(lcWindow)
// "ostrel.usage": the data folder, the usage store, recording that stopped.
Q_DECLARE_LOGGING_CATEGORY(lcUsage)
// "ostrel.settings": the settings file that cannot be read or written, a
// value that does not fit its key.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
// "ostrel.desktop": the tray icon, notifications and start at login.
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)
