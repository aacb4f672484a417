// The tray's tool tip text for the selected interface, in both rate units.
#include "TrayToolTip.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The first string groups thousands and the second marks the decimals, so 1023 reads 1,023.00 here
// and 1.023,00 with the German pair.
const TNumberSeparators English{",", "."};
const TNumberSeparators German{".", ","};

struct TToolTipCase {
    const char* name;
    // Both rates are octets per second whatever the unit. The last figure is optional: nullopt or
    // {} drops today's line, while 0 still prints it as 0.00 B.
    TTrayToolTipFigures figures;
    TRateUnit unit;
    TNumberSeparators separators;
    QString text;
};

// Must stay above ToolTipCases, which copies it during static initialisation, in order of
// definition.
const QString Lan = QStringLiteral("192.168.001.005");

// Bytes step by 1024 (1536 is 1.50 KB), bits by 1000 (1536 * 8 = 12288 is 12.29 Kbps). max / 8 + 1
// is 2^61, whose eightfold is 2^64, one more than 64 bits hold; the text must show 2^64 - 1, not a
// wrapped 0.
const TToolTipCase ToolTipCases[] = {
    {"nothing selected", {}, TRateUnit::Bytes, English, QStringLiteral("Ostrel")},
    {"bytes with today",
     {Lan, QStringLiteral("eth0"), 1536, 0, 1073741824},
     TRateUnit::Bytes,
     English,
     QStringLiteral("Ostrel\n192.168.001.005 · eth0\n下载 1.50 KB/s\n上传 0.00 B/s\n今天 1.00 GB")},
    {"today unknown",
     {Lan, QStringLiteral("eth0"), 1023, 1048576, std::nullopt},
     TRateUnit::Bytes,
     English,
     QStringLiteral("Ostrel\n192.168.001.005 · eth0\n下载 1,023.00 B/s\n上传 1.00 MB/s")},
    {"bits are octets times eight",
     {Lan, QStringLiteral("eth0"), 1536, 125'000'000, 0},
     TRateUnit::Bits,
     English,
     QStringLiteral(
         "Ostrel\n192.168.001.005 · eth0\n下载 12.29 Kbps\n上传 1.00 Gbps\n今天 0.00 B")},
    {"bits beyond 64 bits stay the largest rate",
     {Lan, QStringLiteral("eth0"), std::numeric_limits<std::uint64_t>::max() / 8 + 1, 0, {}},
     TRateUnit::Bits,
     English,
     QStringLiteral("Ostrel\n192.168.001.005 · eth0\n下载 18,446,744,073.71 Gbps\n上传 0.00 bps")},
    {"the user's separators",
     {Lan, QStringLiteral("eth0"), 1536, 1023, 1536},
     TRateUnit::Bytes,
     German,
     QStringLiteral(
         "Ostrel\n192.168.001.005 · eth0\n下载 1,50 KB/s\n上传 1.023,00 B/s\n今天 1,50 KB")},
    {"a description equal to the caption is not repeated",
     {QStringLiteral("!not_found!"), QStringLiteral("!not_found!"), 0, 0, {}},
     TRateUnit::Bytes,
     English,
     QStringLiteral("Ostrel\n!not_found!\n下载 0.00 B/s\n上传 0.00 B/s")},
    {"a description from the system stays on its line and is not markup",
     {Lan, QStringLiteral("  <b>uplink</b>\n下载 9 GB/s \t"), 0, 0, {}},
     TRateUnit::Bytes,
     English,
     QStringLiteral(
         "Ostrel\n192.168.001.005 · <b>uplink</b> 下载 9 GB/s\n下载 0.00 B/s\n上传 0.00 B/s")},
};

class TrayToolTip : public testing::TestWithParam<TToolTipCase> {};

TEST_P(TrayToolTip, Text) {
    const TToolTipCase& c = GetParam();
    // Compared as UTF-8 std::string, which GoogleTest prints as text when they differ.
    EXPECT_EQ(TrayToolTipText(c.figures, c.unit, c.separators).toStdString(), c.text.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Figures, TrayToolTip, testing::ValuesIn(ToolTipCases),
                         [](const testing::TestParamInfo<TToolTipCase>& param) {
                             // GoogleTest rejects spaces and apostrophes in parameter names, so
                             // the row's index serves; inserting a row renumbers those after it.
                             return std::to_string(param.index);
                         });

} // namespace
