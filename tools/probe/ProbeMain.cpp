// ostrel-probe: the interface table as the window shows it, one line per
// interface, tab-separated under a header line:
//   index, IPv4 address, MAC address, speed, in octets, out octets, description
// The address, MAC and description are those of a traffic record made from
// the row, so they pass through the same lookup and texts as the window's;
// the speed and counters come from the 64-bit table, as the window's do.
// Exits 1 when the system gives no interface table.
#include "IPHelper.h"
#include "TrafficUnit.h"

#include <cstdio>
#include <string>
#include <unordered_map>

int main() {
    TMIBIfArray rows;
    ReadInterfaceTable(rows);
    if (rows.empty()) {
        std::fprintf(stderr, "ostrel-probe: no interface table\n");
        return 1;
    }

    TMIBIfRow2Array wideRows;
    ReadInterfaceTable2(wideRows);
    std::unordered_map<DWORD, const MIB_IF_ROW2*> wide;
    for (const MIB_IF_ROW2& row : wideRows) {
        wide.emplace(row.InterfaceIndex, &row);
    }

    std::printf("index\taddress\tMAC\tspeed\tin\tout\tdescription\n");
    // Fixed separators: the output is compared across systems, not read by
    // a user with regional settings.
    const TNumberSeparators separators;
    for (const MIB_IFROW& row : rows) {
        const auto found = wide.find(row.dwIndex);
        const TTraffic record =
            found == wide.end() ? TTraffic(row, {})
                                : TTraffic(row, found->second->InOctets, found->second->OutOctets,
                                           LinkSpeed(*found->second), {});
        std::printf("%lu\t%s\t%s\t%s\t%llu\t%llu\t%s\n",
                    static_cast<unsigned long>(record.InterfaceIndex), record.IPAddress.c_str(),
                    record.MACAddress.c_str(), FormatBitRate(record.Speed, separators).c_str(),
                    static_cast<unsigned long long>(record.LastInOctets),
                    static_cast<unsigned long long>(record.LastOutOctets),
                    record.Description.c_str());
    }
    return 0;
}
