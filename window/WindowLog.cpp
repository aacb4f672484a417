/*
 * Defines the logging categories whose names the filter rules match.
 */
#include "WindowLog.h"

Q_LOGGING_CATEGORY(lcWindow, "ostrel.window")
Q_LOGGING_CATEGORY(lcUsage, "ostrel.usage")
Q_LOGGING_CATEGORY(lcSettings, "ostrel.settings")
Q_LOGGING_CATEGORY(lcDesktop, "ostrel.desktop")
