// Temporary folders, instants and scripted interfaces for the usage tests.
#pragma once

#include "UsageRecorder.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with the object.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// An instant given in UTC.
std::chrono::system_clock::time_point Utc(int year, unsigned month, unsigned day, int hour = 0,
                                          int minute = 0, int second = 0);
// An instant given in the local time zone (std::mktime; DST found by it).
std::chrono::system_clock::time_point Local(int year, unsigned month, unsigned day, int hour = 0,
                                            int minute = 0, int second = 0);
TDay Day(int year, unsigned month, unsigned day);

// Interfaces whose counters the test moves, handed to the recorder as one
// pass's samples.
struct TScriptedInterface {
    std::string Identity;
    std::string Name;
    std::uint64_t In = 0;
    std::uint64_t Out = 0;
    std::uint64_t BitsPerSecond = 0;
    std::uint32_t InterfaceIndex = 0;
};
std::vector<TUsageSample> Samples(const std::vector<TScriptedInterface>& interfaces);

// Every stored day of one identity, summed.
TUsageTotals StoredTotal(TUsageStore& store, const std::string& identity);
// Opens the file with a store of its own and sums one identity.
TUsageTotals StoredTotal(const std::filesystem::path& file, const std::string& identity);
std::string ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);
