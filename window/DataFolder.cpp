/*
 * Looks the folder up afresh on each call: a process-wide override first, then the environment,
 * then Qt's standard location.
 */
#include "DataFolder.h"

#include <QStandardPaths>

#include <utility>

namespace {

std::optional<QString>& FolderSlot() {
    static std::optional<QString> folder;
    return folder;
}

} // namespace

QString DataFolder() {
    // Tests for a value, not for text: a folder set to "" is returned as "" and ends the search.
    if (FolderSlot()) {
        return *FolderSlot();
    }
    if (qEnvironmentVariableIsSet("OSTREL_DATA_DIR")) {
        return qEnvironmentVariable("OSTREL_DATA_DIR");
    }
    // What this machine's interfaces carried: not for a roaming profile.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString UsageStorePath(const QString& folder) {
    return folder + QStringLiteral("/usage.sqlite");
}

std::optional<QString> SetDataFolder(std::optional<QString> folder) {
    return std::exchange(FolderSlot(), std::move(folder));
}
