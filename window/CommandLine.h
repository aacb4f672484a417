// Ostrel's command line:
//   ostrel [--data-dir <folder>]     the window
//   ostrel --usage [--data-dir ...]  the stored daily usage as CSV on standard output
//   ostrel --help | --version
// Help, the version and mistakes are printed as QCommandLineParser does,
// and the program ends with their status.
#pragma once

class QCoreApplication;

// Whether the command line asks for something other than the window, so
// that no display is needed.
bool WantsNoWindow(int argc, char** argv);

// For a command line that WantsNoWindow: does what it asks; the exit status.
int RunWithoutWindow(QCoreApplication& application);

// For the window: applies the options (the data folder); ends the program
// on a mistake.
void ApplyWindowOptions(QCoreApplication& application);
