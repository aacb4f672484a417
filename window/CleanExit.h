// A clean end however Ostrel is asked to end, so that no usage counted is
// lost:
//   - SIGTERM, SIGINT and SIGHUP (Linux) close the window as its Exit button
//     does, which writes everything. The handler only writes the signal's
//     number into a pipe; the event loop reads it. A second such signal ends
//     the process the system's way, in case the first close hangs.
//   - The end of the desktop session writes the usage at once: Qt's
//     commitDataRequest (the session manager; WM_QUERYENDSESSION on Windows),
//     aboutToQuit, and on Windows WM_ENDSESSION, after which the system ends
//     the process without returning to the event loop.
// One for the life of the window, made after it; the platform's part is in
// CleanExitLinux.cpp or CleanExitWindows.cpp.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class TMainForm;

class TCleanExit : public QObject {
public:
    explicit TCleanExit(TMainForm& form);
    ~TCleanExit() override;
    TCleanExit(const TCleanExit&) = delete;
    TCleanExit& operator=(const TCleanExit&) = delete;

private:
    void Save();
    void Exit(const char* why);

    TMainForm& form_;
    std::unique_ptr<QObject> platform_;
};

// The platform's requests to end: `exit` closes the window (called from the
// event loop with what asked), `save` writes at once. Gone with the object.
std::unique_ptr<QObject> WatchExitRequests(std::function<void(const char* why)> exit,
                                           std::function<void()> save);
