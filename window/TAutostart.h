// Whether Ostrel starts with the user's session, kept where the system
// looks for it:
//  - Linux: an XDG autostart entry, <folder>/<application id>.desktop, by
//    default in $XDG_CONFIG_HOME/autostart, readable by its owner only. An
//    entry the desktop switched off (Hidden=true,
//    X-GNOME-Autostart-enabled=false) reads as off.
//  - Windows: the value "Ostrel" under HKCU\<location>\Run, by default
//    HKCU\Software\Microsoft\Windows\CurrentVersion\Run. Windows' own
//    startup manager (Task Manager, Settings) switches it off in
//    HKCU\<location>\Explorer\StartupApproved\Run, which is read too.
// The entry runs `program` with --minimized. IsEnabled reads what is there
// on every call, so a change made outside Ostrel shows at once.
#pragma once

#include <QString>

class TAutostart {
public:
    // This program, in the user's own place.
    TAutostart();
    TAutostart(QString program, QString location);

    static QString DefaultLocation();

    bool IsEnabled() const;
    // False, with a line in the log, when it could not be written.
    bool SetEnabled(bool enabled);

    const QString& Program() const { return program_; }
    const QString& Location() const { return location_; }

private:
    QString program_;
    QString location_;
};
