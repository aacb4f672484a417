// Where Ostrel keeps its data (the usage store and its lock): the folder set
// at start (the --data-dir option), else $OSTREL_DATA_DIR, else the user's
// data folder (QStandardPaths::AppLocalDataLocation, ~/.local/share/ostrel on
// Linux). A folder set to the empty text keeps no data: usage is then
// neither recorded nor shown.
#pragma once

#include "ScopedSeam.h"

#include <QString>

#include <optional>

QString DataFolder();

// The usage store's file in `folder`, for the window that records and for
// `ostrel --usage` alike.
QString UsageStorePath(const QString& folder);

// Sets the folder (none: the default again) and returns what was set.
std::optional<QString> SetDataFolder(std::optional<QString> folder);
using TDataFolderScope = TScopedSeam<std::optional<QString>, &SetDataFolder>;
