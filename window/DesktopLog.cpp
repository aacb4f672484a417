/*
 * Defines the category object that the header's declaration lets other sources use.
 */
#include "DesktopLog.h"

Q_LOGGING_CATEGORY(lcDesktop, "ostrel.desktop")
