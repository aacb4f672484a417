// The stored usage for scripts (ostrel --usage): CSV, JSON or the
// OpenMetrics text format, per local hour, day or month period.
//
// CSV (lines end in "\n"; fields quoted as CsvField does):
//   daily    date,identity,name,octets_in,octets_out           by date, identity
//   hourly   date,hour,identity,name,octets_in,octets_out      by date, hour, identity
//   monthly  first_day,last_day,identity,name,octets_in,octets_out
//            by first day, identity; each interface's periods begin on its
//            billing day
// JSON: one object, every interface by identity with its rows by time:
//   {"period":"daily","interfaces":[{"identity":"...","name":"...",
//    "description":"...","billing_day":1,"allowance":null,"usage":[
//    {"date":"2024-05-10","in":1000,"out":20}]}]}
//   hourly rows add "hour":0-23; monthly rows have "first_day" and
//   "last_day" instead of "date". Octets are JSON integers up to 2^64 - 1.
// OpenMetrics: today's and this month period's octets of every interface
// and direction, and each allowance, as gauges; the period does not apply.
//
// Texts from the system are escaped for each format (and made valid UTF-8
// for JSON and OpenMetrics). Reading throws TSqliteError.
#pragma once

#include "UsageCalendar.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

class TUsageStore;

enum class TExportFormat { Csv, Json, OpenMetrics };
enum class TExportPeriod { Hourly, Daily, Monthly };

// "csv", "json", "openmetrics"; "hourly", "daily", "monthly".
std::optional<TExportFormat> ParseExportFormat(std::string_view name);
std::optional<TExportPeriod> ParseExportPeriod(std::string_view name);

struct TExportRequest {
    TExportFormat Format = TExportFormat::Csv;
    TExportPeriod Period = TExportPeriod::Daily;
    // Only the interfaces with this identity, or else with this name.
    std::optional<std::string> Interface;
    // The local date OpenMetrics reports on.
    TDay Today;
};

enum class TExportResult {
    Written,
    UnknownInterface, // Interface names none: nothing written
};

// `store` may be null: an export of no interfaces.
TExportResult WriteUsageExport(TUsageStore* store, const TExportRequest& request,
                               std::ostream& out);

// The text as valid UTF-8: a byte that does not belong becomes U+FFFD.
std::string ValidUtf8(std::string_view text);
// A JSON string, quotes included.
std::string JsonString(std::string_view text);
// An OpenMetrics label value, without its quotes.
std::string OpenMetricsLabelValue(std::string_view text);
