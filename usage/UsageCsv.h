// The stored daily totals of every interface as CSV for scripts: a header
// line, then "date,identity,name,octets in,octets out" per day and
// interface, by date and identity. Fields with a comma, a quote or a line
// break are quoted, quotes doubled. Lines end in "\n".
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

inline constexpr std::string_view UsageCsvHeader = "date,identity,name,octets_in,octets_out\n";

class TUsageStore;

// Throws TSqliteError when the store cannot be read.
void WriteUsageCsv(TUsageStore& store, std::ostream& out);

// One CSV field, quoted when it needs to be.
std::string CsvField(std::string_view text);
