/*
 * These helpers give the usage tests a private folder, fixed instants, scripted samples and direct
 * access to files. Stored totals are summed from the store's own day rows, either on an open store
 * or through a temporary one. File contents pass as raw bytes, so tests can compare or spoil a
 * database exactly.
 */
#include "UsageTestSupport.h"

#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

using namespace std::chrono;

TTempFolder::TTempFolder() {
    std::random_device entropy;
    std::mt19937_64 random(entropy());
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("ostrel-usage-" + std::to_string(random()));
        // create_directory returns false if the folder exists, so a name is accepted just when
        // this call made it.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

TTempFolder::~TTempFolder() {
    // A destructor must not throw, so errors are dropped. Owner rights are added first, since a
    // test may have removed them and so blocked the deletion.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

system_clock::time_point Utc(int year, unsigned month, unsigned day, int hour, int minute,
                             int second) {
    return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} +
           hours{hour} + minutes{minute} + seconds{second};
}

system_clock::time_point Local(int year, unsigned month, unsigned day, int hour, int minute,
                               int second) {
    std::tm local{};
    // tm counts years from 1900 and months from 0: March 2024 is 124 and 2.
    local.tm_year = year - 1900;
    local.tm_mon = static_cast<int>(month) - 1;
    local.tm_mday = static_cast<int>(day);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return system_clock::from_time_t(std::mktime(&local));
}

TDay Day(int year, unsigned month, unsigned day) {
    return TDay{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
}

std::vector<TUsageSample> Samples(const std::vector<TScriptedInterface>& interfaces) {
    std::vector<TUsageSample> samples;
    for (const TScriptedInterface& i : interfaces) {
        // The values are matched by position, so their order must follow the fields of
        // TUsageSample.
        samples.push_back({i.Identity, i.Name, "scripted interface", i.In, i.Out, i.BitsPerSecond,
                           i.InterfaceIndex});
    }
    return samples;
}

TUsageTotals StoredTotal(TUsageStore& store, const std::string& identity) {
    TUsageTotals total;
    store.ForEachDay([&](const TStoredDay& row) {
        if (row.Identity == identity) {
            total += row.Totals;
        }
    });
    return total;
}

TUsageTotals StoredTotal(const std::filesystem::path& file, const std::string& identity) {
    TUsageStore store(file);
    // This is a full Open, which can also migrate the file or move it aside.
    store.Open();
    return StoredTotal(store, identity);
}

std::string ReadFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    // A missing or empty file gives an empty string, not an error.
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}
