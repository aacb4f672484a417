// The OpenMetrics export as Prometheus' own checker reads it, where
// promtool is installed (Debian's package prometheus); skipped elsewhere.
#include "OpenMetricsCheck.h"
#include "UsageExport.h"
#include "UsageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {
TEST(Promtool, ChecksTheOpenMetricsExport) {
    // The shell's command -v exits with non-zero when the program is not on the PATH.
    if (std::system("command -v promtool >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "promtool is not installed";
    }
    TTempFolder folder;
    TUsageStore store(folder / "usage.sqlite");
    store.Open();
    std::vector<TInterfaceBatch> batches;
    // Names that need escaping, are not UTF-8 or are not ASCII; eth0 comes twice, so the name
    // alone cannot tell those two series apart.
    const char* names[] = {"eth0", "we\"ird\\one\nx", "\xFF\xFEname", "以太网 2", "eth0"};
    for (int i = 0; i < 5; ++i) {
        TInterfaceBatch& batch = batches.emplace_back();
        batch.Identity = "identity-" + std::to_string(i);
        batch.Name = names[i];
        // Odd entries get a speed and even ones none, so both forms reach the export.
        batch.Settings =
            TInterfaceSettings{static_cast<unsigned>(1 + i * 6),
                               i % 2 ? std::optional<std::uint64_t>(1u << 30) : std::nullopt};
        // UINT64_MAX / 4 has more digits than a double can hold exactly.
        batch.Days = {{Day(2025, 3, 1), {UINT64_MAX / 4, 7}}, {Day(2025, 2, 20), {1, 1}}};
    }
    store.Write(batches);
    std::ostringstream text;
    WriteUsageExport(
        &store, {TExportFormat::OpenMetrics, TExportPeriod::Daily, std::nullopt, Day(2025, 3, 1)},
        text);
    // Our own reading comes first and ends the test on a fault, which it names by line.
    ASSERT_EQ(OpenMetricsFault(text.str()), "");
    const std::string file = (folder / "metrics.txt").string();
    WriteFileBytes(file, text.str());
    // Errors are joined to the output so that a failure can show what the tool said.
    FILE* run = popen(("promtool check metrics < '" + file + "' 2>&1").c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string said;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, run) != nullptr) {
        said += buffer;
    }
    EXPECT_EQ(pclose(run), 0) << said;
    // Remarks count as failures too, even when the exit status is 0.
    EXPECT_EQ(said, "");
}
} // namespace
