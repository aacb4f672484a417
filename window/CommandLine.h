// Ostrel's command line:
//   ostrel [--data-dir <folder>] [--minimized] [--language=zh_CN|en]
//                                    the window, hidden in the tray with --minimized,
//                                    its texts in the language chosen (remembered)
//   ostrel --usage [--format=csv|json|openmetrics] [--period=hourly|daily|monthly]
//          [--interface=<name or identity>] [--data-dir ...]
//                                    the stored usage on standard output (UsageExport.h);
//                                    daily CSV when nothing else is asked
//   ostrel --help | --version
// Help, the version and unknown options are printed as QCommandLineParser
// does, and the program ends with their status. A value --format, --period
// or --interface does not know, or one of them without --usage: a message
// on standard error, nothing on standard output, status 2. A store that
// cannot be read: status 1.
#pragma once

#include "Language.h"

#include <optional>

class QCoreApplication;

// Whether the command line asks for something other than the window, so
// that no display is needed.
bool WantsNoWindow(int argc, char** argv);

// For a command line that WantsNoWindow: does what it asks; the exit status.
int RunWithoutWindow(QCoreApplication& application);

struct TWindowOptions {
    // Start hidden when a tray shows Ostrel's icon.
    bool minimized = false;
    // The language asked for, if any.
    std::optional<TLanguage> language;
};

// For the window: applies the options (the data folder) and returns the
// window's; ends the program on a mistake.
TWindowOptions ApplyWindowOptions(QCoreApplication& application);
