// The address readers over a platform that watches its addresses: the rows
// they read are kept until the watch tells of a change, and no change told
// is lost. Without a watch every read asks the platform.
#include "IPHelper.h"
#include "ScriptedTables.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// One of the two address readers, with what the script counts of it.
struct TAddressReader {
    const char* name;
    std::size_t (*read)();
    int ScriptedTables::*reads;
    // Gives the script an address for `index`, in the reader's table.
    void (*add)(ScriptedTables& tables, std::uint32_t index, const std::string& text);
    // Has `after` run inside the platform's call, once its rows are taken.
    void (*afterRead)(TIpHelperPlatform& platform, std::function<void()> after);
};

const TAddressReader kReaders[] = {
    {"ReadAddressTable",
     [] {
         TMibIPAddrArray rows;
         ReadAddressTable(rows);
         return rows.size();
     },
     &ScriptedTables::addressReads,
     [](ScriptedTables& tables, std::uint32_t index, const std::string& text) {
         tables.addresses.push_back(ScriptedTables::Address(index, text));
     },
     [](TIpHelperPlatform& platform, std::function<void()> after) {
         platform.GetIpAddrTable = [get = platform.GetIpAddrTable, after](PMIB_IPADDRTABLE table,
                                                                          ULONG* size, BOOL sort) {
             const DWORD result = get(table, size, sort);
             if (table != nullptr) {
                 after();
             }
             return result;
         };
     }},
    {"ReadUnicastAddressTable",
     [] {
         TMibUnicastAddressArray rows;
         ReadUnicastAddressTable(rows);
         return rows.size();
     },
     &ScriptedTables::unicastReads,
     [](ScriptedTables& tables, std::uint32_t index, const std::string& text) {
         tables.unicast.push_back(ScriptedTables::Unicast(index, text, 24));
     },
     [](TIpHelperPlatform& platform, std::function<void()> after) {
         platform.GetUnicastIpAddressTable = [get = platform.GetUnicastIpAddressTable,
                                              after](ADDRESS_FAMILY family,
                                                     PMIB_UNICASTIPADDRESS_TABLE* table) {
             const DWORD result = get(family, table);
             after();
             return result;
         };
     }},
};

TEST(AddressWatch, RowsAreReadAgainOnlyAfterAChangeIsTold) {
    for (const TAddressReader& reader : kReaders) {
        for (const bool watch : {true, false}) {
            SCOPED_TRACE(std::string(reader.name) + (watch ? ", watched" : ", not watched"));
            ScriptedTables tables;
            reader.add(tables, 1, "192.0.2.1");
            if (watch) {
                tables.WatchAddresses();
            }
            const int& reads = tables.*reader.reads;
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(reader.read(), 1u);
            }
            EXPECT_EQ(reads, watch ? 1 : 5);

            // Changed without a word: a watched reader serves what it kept.
            reader.add(tables, 2, "192.0.2.2");
            EXPECT_EQ(reader.read(), watch ? 1u : 2u);
            tables.NotifyAddressChange();
            EXPECT_EQ(reader.read(), 2u);
            EXPECT_EQ(reader.read(), 2u);
            EXPECT_EQ(reads, watch ? 2 : 8);
        }
    }
}

TEST(AddressWatch, BothReadersReadAToldChangeWhicheverReadsFirst) {
    ScriptedTables tables;
    for (const TAddressReader& reader : kReaders) {
        reader.add(tables, 1, "192.0.2.1");
    }
    tables.WatchAddresses();
    for (const TAddressReader& reader : kReaders) {
        reader.read();
    }
    tables.NotifyAddressChange();
    for (const TAddressReader& reader : kReaders) {
        reader.add(tables, 2, "192.0.2.2");
        EXPECT_EQ(reader.read(), 2u) << reader.name;
        EXPECT_EQ(reader.read(), 2u) << reader.name;
        EXPECT_EQ(tables.*reader.reads, 2) << reader.name;
    }
}

TEST(AddressWatch, AChangeToldDuringAReadIsReadNextTime) {
    for (const TAddressReader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        ScriptedTables tables;
        reader.add(tables, 1, "192.0.2.1");
        tables.WatchAddresses();
        // The address comes just after the platform took its rows, and the
        // watch tells of it before the reader has returned.
        bool added = false;
        TIpHelperPlatform platform = tables.Platform();
        reader.afterRead(platform, [&] {
            if (!std::exchange(added, true)) {
                reader.add(tables, 2, "192.0.2.2");
                tables.NotifyAddressChange();
            }
        });
        const TIpHelperPlatformScope scope(platform);
        EXPECT_EQ(reader.read(), 1u);
        EXPECT_EQ(reader.read(), 2u);
        EXPECT_EQ(reader.read(), 2u);
        EXPECT_EQ(tables.*reader.reads, 2);
    }
}

TEST(AddressWatch, AnEmptyAnswerIsAskedAgain) {
    for (const TAddressReader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        ScriptedTables tables;
        tables.WatchAddresses();
        EXPECT_EQ(reader.read(), 0u);
        EXPECT_EQ(reader.read(), 0u);
        // It may have been a failure; the next answer is the table.
        reader.add(tables, 1, "192.0.2.1");
        EXPECT_EQ(reader.read(), 1u);
        EXPECT_EQ(reader.read(), 1u);
        EXPECT_EQ(tables.*reader.reads, 3);
    }
}

TEST(AddressWatch, ReplacingThePlatformStopsItsWatchAndDropsWhatWasKept) {
    ScriptedTables first;
    for (const TAddressReader& reader : kReaders) {
        reader.add(first, 1, "192.0.2.1");
    }
    first.WatchAddresses();
    for (const TAddressReader& reader : kReaders) {
        EXPECT_EQ(reader.read(), 1u) << reader.name;
    }
    {
        ScriptedTables second;
        EXPECT_FALSE(first.Watched());
        for (const TAddressReader& reader : kReaders) {
            reader.add(second, 1, "198.51.100.1");
            reader.add(second, 2, "198.51.100.2");
        }
        second.WatchAddresses();
        EXPECT_TRUE(second.Watched());
        for (const TAddressReader& reader : kReaders) {
            EXPECT_EQ(reader.read(), 2u) << reader.name;
        }
    }
    // Its own platform back, the first watch runs again and the second's
    // rows are gone.
    EXPECT_TRUE(first.Watched());
    for (const TAddressReader& reader : kReaders) {
        EXPECT_EQ(reader.read(), 1u) << reader.name;
        EXPECT_EQ(first.*reader.reads, 2) << reader.name;
    }
}

} // namespace
