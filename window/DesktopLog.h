// Reports of the desktop integration (tray, notifications, start at login)
// go to the logging category "ostrel.desktop";
// QT_LOGGING_RULES="ostrel.desktop.warning=false" silences them.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDesktop)
