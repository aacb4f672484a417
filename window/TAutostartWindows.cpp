/*
 * Switches the start at login through values in the current user's registry. SetEnabled first
 * removes the startup manager's mark, then writes or deletes the command under Run; IsEnabled
 * wants the command present and no mark that says off. Both keys are built from location_, so a
 * different location keeps clear of the default one.
 */
#include "TAutostart.h"

#include "WindowLog.h"

#include <QCoreApplication>
#include <QDir>

#include <windows.h>

#include <string>
#include <utility>

namespace {

const wchar_t* const ValueName = L"Ostrel";

std::wstring Wide(const QString& text) {
    return text.toStdWString();
}

std::wstring RunKey(const QString& location) {
    return Wide(location + QStringLiteral("\\Run"));
}

std::wstring ApprovedKey(const QString& location) {
    return Wide(location + QStringLiteral("\\Explorer\\StartupApproved\\Run"));
}

// Windows' startup manager keeps 12 bytes per entry: an odd first byte
// (0x03, 0x07) is switched off, an even one (0x02, 0x06) on; then when it
// was switched off. No value is on.
bool SwitchedOff(const QString& location) {
    // A value longer than this buffer makes the call fail, which reads as not switched off.
    BYTE data[64] = {};
    DWORD size = sizeof data;
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, ApprovedKey(location).c_str(), ValueName,
                                        RRF_RT_REG_BINARY, nullptr, data, &size);
    return status == ERROR_SUCCESS && size >= 1 && (data[0] & 1) != 0;
}

// A value or key that was never there counts as deleted.
bool Deleted(LSTATUS status) {
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ||
           status == ERROR_PATH_NOT_FOUND;
}

} // namespace

TAutostart::TAutostart() : TAutostart(QCoreApplication::applicationFilePath(), DefaultLocation()) {}

TAutostart::TAutostart(QString program, QString location)
    : program_(std::move(program)), location_(std::move(location)) {}

QString TAutostart::DefaultLocation() {
    return QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion");
}

bool TAutostart::IsEnabled() const {
    // Only the presence of a string value matters, so the call gets no buffer for the text, and
    // RRF_NOEXPAND keeps an expandable string from being expanded.
    DWORD size = 0;
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, RunKey(location_).c_str(), ValueName,
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, nullptr, &size);
    return status == ERROR_SUCCESS && !SwitchedOff(location_);
}

bool TAutostart::SetEnabled(bool enabled) {
    // A value Windows' startup manager keeps would go on overriding ours.
    const LSTATUS approved =
        RegDeleteKeyValueW(HKEY_CURRENT_USER, ApprovedKey(location_).c_str(), ValueName);
    LSTATUS status = ERROR_SUCCESS;
    if (enabled) {
        // The quotes keep a path with spaces in one piece: C:/My Apps/x.exe becomes "C:\My
        // Apps\x.exe" --minimized.
        const std::wstring command = Wide(QLatin1Char('"') + QDir::toNativeSeparators(program_) +
                                          QStringLiteral("\" --minimized"));
        // The size is in bytes and includes the closing null: 10 characters take 22 bytes.
        status = RegSetKeyValueW(HKEY_CURRENT_USER, RunKey(location_).c_str(), ValueName, REG_SZ,
                                 command.c_str(),
                                 static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    } else {
        status = RegDeleteKeyValueW(HKEY_CURRENT_USER, RunKey(location_).c_str(), ValueName);
        if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) {
            status = ERROR_SUCCESS;
        }
    }
    // A mark that could not be removed fails the call even when Run was changed, as it could still
    // decide over the command. If both failed, the log gives the error from Run.
    if (status != ERROR_SUCCESS || !Deleted(approved)) {
        qCWarning(lcDesktop).noquote()
            << QStringLiteral("HKEY_CURRENT_USER\\%1\\Run cannot be changed (error %2)")
                   .arg(location_)
                   .arg(status != ERROR_SUCCESS ? status : approved);
        return false;
    }
    return true;
}
