// ostrel-probe: the interface table as the window shows it, one line per
// interface, tab-separated under a header line:
//   index, IPv4 address, MAC address, speed, in octets, out octets, description
// The address, MAC and description are those of a traffic record made from
// the row, so they pass through the same lookup and texts as the window's.
// Exits 1 when the system gives no interface table.
#include "IPHelper.h"
#include "TrafficUnit.h"

#include <cstdio>
#include <string>

int main() {
    TMIBIfArray rows;
    ReadInterfaceTable(rows);
    if (rows.empty()) {
        std::fprintf(stderr, "ostrel-probe: no interface table\n");
        return 1;
    }

    std::printf("index\taddress\tMAC\tspeed\tin\tout\tdescription\n");
    // Fixed separators: the output is compared across systems, not read by
    // a user with regional settings.
    const TNumberSeparators separators;
    for (const MIB_IFROW& row : rows) {
        const TTraffic record(row, {});
        std::printf("%lu\t%s\t%s\t%s\t%lu\t%lu\t%s\n",
                    static_cast<unsigned long>(record.InterfaceIndex), record.IPAddress.c_str(),
                    record.MACAddress.c_str(), FormatBitRate(record.Speed, separators).c_str(),
                    static_cast<unsigned long>(row.dwInOctets),
                    static_cast<unsigned long>(row.dwOutOctets), record.Description.c_str());
    }
    return 0;
}
