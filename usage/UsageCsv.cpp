/*
 * Quotes single CSV fields and writes the daily export of all interfaces by passing a default
 * request to WriteUsageExport.
 */
#include "UsageCsv.h"

#include "UsageExport.h"
#include "UsageStore.h"

#include <ostream>

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote is written twice: a"b becomes "a""b".
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

void WriteUsageCsv(TUsageStore& store, std::ostream& out) {
    WriteUsageExport(&store, TExportRequest{}, out);
}
