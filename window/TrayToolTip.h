// The tray icon's tool tip, plain text, one item a line:
//   Ostrel
//   <caption> · <description>      (no line while nothing is selected)
//   下载 <rate>
//   上传 <rate>
//   今天 <today's usage>            (only when known)
// The captions are those of the language in force (下载, 上传 and 今天 in
// Chinese; Download, Upload and Today in English). The caller shows it as plain text: captions and
// descriptions come from the system and are never markup.
#pragma once

#include "RateUnit.h"
#include "TrafficUnit.h"

#include <QString>

#include <cstdint>
#include <optional>

struct TTrayToolTipFigures {
    QString caption; // empty while no interface is selected
    QString description;
    std::uint64_t downPerSecond = 0;
    std::uint64_t upPerSecond = 0;
    std::optional<std::uint64_t> todayOctets; // both directions
};

QString TrayToolTipText(const TTrayToolTipFigures& figures, TRateUnit unit,
                        const TNumberSeparators& separators);
