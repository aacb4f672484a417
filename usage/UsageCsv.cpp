#include "UsageCsv.h"

#include "UsageStore.h"

#include <ostream>

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

void WriteUsageCsv(TUsageStore& store, std::ostream& out) {
    out << UsageCsvHeader;
    store.ForEachDay([&out](const TStoredDay& row) {
        out << DayText(row.Day) << ',' << CsvField(row.Identity) << ',' << CsvField(row.Name) << ','
            << row.Totals.In << ',' << row.Totals.Out << '\n';
    });
}
