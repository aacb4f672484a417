// The window's reports (a failed pass, a failed selection) go to the logging
// category "ostrel.window"; QT_LOGGING_RULES="ostrel.window.warning=false"
// silences them.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWindow)
