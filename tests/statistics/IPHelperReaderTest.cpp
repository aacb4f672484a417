// The two readers against a scripted platform: the size protocol, whole-row
// copies, and the caller's array left alone on every failure.
#include "IPHelper.h"
#include "LinuxIpHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

// One call as the reader made it. The size is stored as it was on entry, before the answer
// overwrites it.
struct TCall {
    bool withBuffer;
    ULONG size;
    BOOL sort;
};

// What one scripted call does in return. The contents matter only when the reader passes a buffer;
// a call with a null table gets just the size and the result.
struct TAnswer {
    DWORD result;
    ULONG size;                      // written back into the caller's size variable
    std::vector<std::byte> contents; // copied into the buffer, at most its size
};

// Answers calls from a script and records them.
template <typename Table> struct TScriptedCall {
    // Used up in order: call n gets answers[n - 1], so a script lists its answers in the order the
    // reader is expected to ask.
    std::vector<TAnswer> answers;
    std::vector<TCall> calls;

    // Recording comes first, so calls.size() is already the number of the current call when the
    // answer is looked up.
    DWORD operator()(Table* table, ULONG* size, BOOL sort) {
        calls.push_back({table != nullptr, *size, sort});
        // One call too many fails the test and returns an error, leaving the size untouched,
        // instead of reading past the end of the script.
        if (calls.size() > answers.size()) {
            ADD_FAILURE() << "call " << calls.size() << " was not expected";
            return ERROR_NOT_SUPPORTED;
        }
        const TAnswer& answer = answers[calls.size() - 1];
        if (table != nullptr) {
            // The copy is bounded by the size the reader passed in, so a script that claims more
            // than the buffer holds cannot write past it. This has to run before *size is
            // overwritten with the answer.
            std::memcpy(table, answer.contents.data(),
                        std::min<std::size_t>(answer.contents.size(), *size));
        }
        *size = answer.size;
        return answer.result;
    }
};

// Ties the typed tests to ReadInterfaceTable: its row, table and array types, the platform member
// it calls and the sort flag it must pass.
struct TInterfaceTable {
    using Row = MIB_IFROW;
    using Table = MIB_IFTABLE;
    using Array = TMIBIfArray;
    // The sort argument expected in each recorded call; a reader that passes the other value fails
    // the protocol test.
    static constexpr BOOL kSort = FALSE;
    static void Read(Array& rows) { ReadInterfaceTable(rows); }
    // Fills in GetIfTable alone, so the reader under test can get its table only from the given
    // call. An empty function may be passed to leave the call unset.
    static TIpHelperPlatform Platform(std::function<DWORD(Table*, ULONG*, BOOL)> call) {
        TIpHelperPlatform platform;
        platform.GetIfTable = std::move(call);
        return platform;
    }
};

// The same binding for ReadAddressTable, which asks for a sorted table where the interface reader
// does not.
struct TAddressTable {
    using Row = MIB_IPADDRROW;
    using Table = MIB_IPADDRTABLE;
    using Array = TMibIPAddrArray;
    static constexpr BOOL kSort = TRUE;
    static void Read(Array& rows) { ReadAddressTable(rows); }
    static TIpHelperPlatform Platform(std::function<DWORD(Table*, ULONG*, BOOL)> call) {
        TIpHelperPlatform platform;
        platform.GetIpAddrTable = std::move(call);
        return platform;
    }
};

// Every byte of the row differs from its neighbours and from other rows,
// so a shifted, partial or reordered copy shows.
template <typename Row> Row PatternRow(int seed) {
    Row row;
    auto* bytes = reinterpret_cast<unsigned char*>(&row);
    for (std::size_t i = 0; i < sizeof row; ++i) {
        // Modulo 256, neighbouring bytes are 7 apart and the same byte in rows of consecutive
        // seeds is 31 apart. Seed 100 starts with 29, 36; seed 101 starts with 60.
        bytes[i] = static_cast<unsigned char>(seed * 31 + i * 7 + 1);
    }
    return row;
}

// Rows with seeds firstSeed, firstSeed + 1 and so on; a count of 0 gives an empty vector. Tests
// give the caller's own rows low seeds (3 or 7) and served rows seeds from 100, so a leftover row
// cannot pass for a copied one.
template <typename Row> std::vector<Row> PatternRows(int count, int firstSeed) {
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i) {
        rows.push_back(PatternRow<Row>(firstSeed + i));
    }
    return rows;
}

// A table is a DWORD count with the rows directly behind it. With a 24-byte row, three rows need 4
// + 72 = 76 bytes, and zero rows still need 4.
template <typename Row> ULONG BytesFor(std::uint64_t rows) {
    return static_cast<ULONG>(sizeof(DWORD) + rows * sizeof(Row));
}

// The count in the header and the number of rows that follow are separate arguments, so a table
// can claim 3 rows and carry 2. The rows use seeds from 100, which is what the tests compare
// against.
template <typename Row> std::vector<std::byte> TableBytes(DWORD claimedCount, int rows) {
    std::vector<std::byte> bytes(sizeof(DWORD));
    std::memcpy(bytes.data(), &claimedCount, sizeof claimedCount);
    for (const Row& row : PatternRows<Row>(rows, 100)) {
        const auto* begin = reinterpret_cast<const std::byte*>(&row);
        bytes.insert(bytes.end(), begin, begin + sizeof row);
    }
    return bytes;
}

// The sizes are compared first, so memcmp stays within both arrays. Empty arrays skip memcmp, as
// data() of an empty vector may be null.
template <typename Row> bool SameBytes(const std::vector<Row>& a, const std::vector<Row>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Row)) == 0);
}

// One script of two answers and the outcome it must lead to. The second answer goes unused when
// the first result is anything but ERROR_INSUFFICIENT_BUFFER.
struct TReadCase {
    std::string name;
    DWORD firstResult;
    std::optional<std::uint64_t> firstSizeRows; // size answered as a row count
    ULONG firstSizeBytes;                       // used when no row count is given
    DWORD secondResult;
    int rowsWritten;
    // The count written into the table's header; it may differ from rowsWritten to imitate a table
    // that contradicts itself.
    DWORD claimedCount;
    std::optional<ULONG> secondSizeBytes; // size written back by the fill call
    // False means that the caller's array must keep its old bytes, not that it must be empty.
    bool tableRead;
};

// Sizes are mostly given in rows, so one list serves both row types. A table is taken only if its
// count is above zero and fits the buffer: 3 rows in room for 5 are read, while a count of 3 in
// room for 2 rejects the whole table, not just the third row. A written-back size of 0xFFFFFFFF
// must not widen that limit.
const std::vector<TReadCase>& ReadCases() {
    static const std::vector<TReadCase> cases = {
        {"three rows", ERROR_INSUFFICIENT_BUFFER, 3, 0, NO_ERROR, 3, 3, {}, true},
        {"one row", ERROR_INSUFFICIENT_BUFFER, 1, 0, NO_ERROR, 1, 1, {}, true},
        {"buffer larger than the table", ERROR_INSUFFICIENT_BUFFER, 5, 0, NO_ERROR, 3, 3, {}, true},
        {"first call fills nothing but succeeds", NO_ERROR, 3, 0, NO_ERROR, 3, 3, {}, false},
        {"first call not supported", ERROR_NOT_SUPPORTED, 3, 0, NO_ERROR, 3, 3, {}, false},
        {"first call invalid parameter", ERROR_INVALID_PARAMETER, 3, 0, NO_ERROR, 3, 3, {}, false},
        {"table grew between the calls", ERROR_INSUFFICIENT_BUFFER, 2, 0, ERROR_INSUFFICIENT_BUFFER,
         2, 2, 1000000, false},
        {"second call fails",
         ERROR_INSUFFICIENT_BUFFER,
         2,
         0,
         ERROR_NOT_SUPPORTED,
         2,
         2,
         {},
         false},
        {"zero rows", ERROR_INSUFFICIENT_BUFFER, 0, 0, NO_ERROR, 0, 0, {}, false},
        {"count one beyond the buffer", ERROR_INSUFFICIENT_BUFFER, 2, 0, NO_ERROR, 2, 3, {}, false},
        {"count far beyond the buffer",
         ERROR_INSUFFICIENT_BUFFER,
         2,
         0,
         NO_ERROR,
         2,
         0xFFFFFFFF,
         {},
         false},
        {"count beyond the buffer, size claims more", ERROR_INSUFFICIENT_BUFFER, 2, 0, NO_ERROR, 2,
         1000, 0xFFFFFFFF, false},
        {"size below the count field", ERROR_INSUFFICIENT_BUFFER, {}, 2, NO_ERROR, 0, 1, {}, false},
        {"size of zero", ERROR_INSUFFICIENT_BUFFER, {}, 0, NO_ERROR, 0, 1, {}, false},
    };
    return cases;
}

// Empty on purpose: it only carries the traits type into the typed tests, each of which runs once
// per entry in Tables.
template <typename Traits> class ReaderTest : public ::testing::Test {};

using Tables = ::testing::Types<TInterfaceTable, TAddressTable>;
TYPED_TEST_SUITE(ReaderTest, Tables);

// Plays each case to the reader, then checks two things: what became of the caller's array, and
// which calls the reader made with which arguments.
TYPED_TEST(ReaderTest, FollowsTheSizeProtocol) {
    using Row = typename TypeParam::Row;
    using Table = typename TypeParam::Table;
    using Array = typename TypeParam::Array;

    for (const TReadCase& c : ReadCases()) {
        // With an empty array, being left alone and being cleared look the same; the run with two
        // rows tells them apart.
        for (const int callerRows : {0, 2}) {
            SCOPED_TRACE(c.name + ", caller's array of " + std::to_string(callerRows));
            // A row count of zero becomes 4 bytes, room for the count alone, and so differs from
            // the case that answers a size of 0.
            const ULONG firstSize =
                c.firstSizeRows ? BytesFor<Row>(*c.firstSizeRows) : c.firstSizeBytes;
            TScriptedCall<Table> script;
            script.answers = {
                {c.firstResult, firstSize, {}},
                {c.secondResult, c.secondSizeBytes.value_or(firstSize),
                 TableBytes<Row>(c.claimedCount, c.rowsWritten)},
            };
            // The lambda refers to the script instead of copying it, so the recorded calls can be
            // read afterwards. The script is declared before the scope and therefore outlives it.
            TIpHelperPlatformScope scope(TypeParam::Platform(
                [&script](Table* t, ULONG* s, BOOL o) { return script(t, s, o); }));

            const Array before = PatternRows<Row>(callerRows, 7);
            Array rows = before;
            TypeParam::Read(rows);

            if (c.tableRead) {
                ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.rowsWritten));
                // Seeds from 100 are those TableBytes served, so this checks content and order as
                // well as the number of rows.
                EXPECT_TRUE(SameBytes(rows, PatternRows<Row>(c.rowsWritten, 100)));
            } else {
                EXPECT_TRUE(SameBytes(rows, before));
            }

            // Only ERROR_INSUFFICIENT_BUFFER leads to a fill call. Even NO_ERROR on the size query
            // ends the read after one call.
            const std::size_t expectedCalls = c.firstResult == ERROR_INSUFFICIENT_BUFFER ? 2 : 1;
            ASSERT_EQ(script.calls.size(), expectedCalls);
            EXPECT_FALSE(script.calls[0].withBuffer);
            EXPECT_EQ(script.calls[0].size, 0u);
            if (expectedCalls == 2) {
                // For a size of 0 the reader may pass a null buffer; any other size, even the 2
                // bytes too small for a count, needs a real one.
                EXPECT_TRUE(script.calls[1].withBuffer || firstSize == 0);
                EXPECT_EQ(script.calls[1].size, firstSize);
            }
            for (const TCall& call : script.calls) {
                EXPECT_EQ(call.sort, TypeParam::kSort);
            }
        }
    }
}

// Platform({}) installs an empty std::function, and calling one throws std::bad_function_call. The
// reader has to notice that first and return with the rows as they were.
TYPED_TEST(ReaderTest, AnUnsetPlatformCallIsNoTable) {
    TIpHelperPlatformScope scope(TypeParam::Platform({}));
    typename TypeParam::Array rows = PatternRows<typename TypeParam::Row>(1, 3);
    const auto before = rows;
    TypeParam::Read(rows);
    EXPECT_TRUE(SameBytes(rows, before));
}

// The exception must pass through the reader unchanged, and the caller's rows must survive it. So
// the reader may not touch them before the fill call has returned.
TYPED_TEST(ReaderTest, AFailureInsideThePlatformReachesTheCaller) {
    using Table = typename TypeParam::Table;
    int calls = 0;
    TIpHelperPlatformScope scope(TypeParam::Platform([&calls](Table*, ULONG* size, BOOL) -> DWORD {
        // The first call answers the size query with 4096 bytes, so the throw hits the fill call,
        // when the reader is already committed to a buffer.
        if (++calls == 2) {
            throw std::runtime_error("platform failed");
        }
        *size = 4096;
        return ERROR_INSUFFICIENT_BUFFER;
    }));
    typename TypeParam::Array rows = PatternRows<typename TypeParam::Row>(2, 3);
    const auto before = rows;
    EXPECT_THROW(TypeParam::Read(rows), std::runtime_error);
    EXPECT_TRUE(SameBytes(rows, before));
}

// GetIfTable2 and GetUnicastIpAddressTable allocate the table themselves.
// The readers copy its rows whole and in order, leave the caller's array
// alone on any failure, and hand every table they got back to FreeMibTable,
// once.
template <typename TableBlock, typename Row, typename Install, typename Read>
void CheckAllocatedTableReader(Install install, Read read) {
    // The result and the table are set independently, because a call can fail and still hand out a
    // table, or succeed without one.
    struct TCase {
        const char* name;
        DWORD result;
        bool giveTable;
        ULONG rows;
        bool tableRead;
    };
    // Zero rows count as no table: the caller's rows stay, yet the block must still be freed. The
    // same holds for an error that comes with a table.
    const TCase cases[] = {
        {"three rows", NO_ERROR, true, 3, true},
        {"one row", NO_ERROR, true, 1, true},
        {"zero rows", NO_ERROR, true, 0, false},
        {"an error with a table", ERROR_NOT_SUPPORTED, true, 2, false},
        {"an error without a table", ERROR_NOT_SUPPORTED, false, 0, false},
        {"success without a table", NO_ERROR, false, 0, false},
    };
    for (const TCase& c : cases) {
        for (const int callerRows : {0, 2}) {
            SCOPED_TRACE(std::string(c.name) + ", caller's array of " + std::to_string(callerRows));
            const std::vector<Row> served = PatternRows<Row>(c.rows, 100);
            std::vector<void*> given, freed;
            TIpHelperPlatform platform;
            install(platform, [&](TableBlock** table) -> DWORD {
                // The reader's pointer is not written here, so what it finds afterwards is the
                // value it set before the call.
                if (!c.giveTable) {
                    return c.result;
                }
                // The rows may need stricter alignment than the count, so their start is taken
                // from the struct and not assumed to follow the count directly.
                constexpr std::size_t rowsAt = offsetof(TableBlock, Table);
                // One row more than is served, so even a zero-row table has space for a row behind
                // its header.
                auto* block = new std::byte[rowsAt + (served.size() + 1) * sizeof(Row)];
                std::memcpy(block, &c.rows, sizeof c.rows);
                if (!served.empty()) {
                    std::memcpy(block + rowsAt, served.data(), served.size() * sizeof(Row));
                }
                *table = reinterpret_cast<TableBlock*>(block);
                given.push_back(block);
                return c.result;
            });
            // Records the pointer, then releases it with delete[] on std::byte, matching the new[]
            // in the table call.
            platform.FreeMibTable = [&freed](void* memory) {
                freed.push_back(memory);
                delete[] static_cast<std::byte*>(memory);
            };
            TIpHelperPlatformScope scope(platform);

            const std::vector<Row> before = PatternRows<Row>(callerRows, 7);
            std::vector<Row> rows = before;
            read(rows);
            if (c.tableRead) {
                EXPECT_TRUE(SameBytes(rows, served));
            } else {
                EXPECT_TRUE(SameBytes(rows, before));
            }
            // Equal lists mean the same blocks, each freed once. Where no table was given, both
            // are empty, so a call to free a null pointer would show as well.
            EXPECT_EQ(freed, given);
        }
    }
}

TEST(ReadInterfaceTable2, CopiesWholeRowsAndFreesEveryTable) {
    CheckAllocatedTableReader<MIB_IF_TABLE2, MIB_IF_ROW2>(
        [](TIpHelperPlatform& platform, std::function<DWORD(PMIB_IF_TABLE2*)> get) {
            platform.GetIfTable2 = std::move(get);
        },
        [](TMIBIfRow2Array& rows) { ReadInterfaceTable2(rows); });
}

TEST(ReadUnicastAddressTable, CopiesWholeRowsAndFreesEveryTable) {
    // Declared outside the shared check, so it gathers the family of every call over all its
    // cases.
    std::vector<ADDRESS_FAMILY> families;
    CheckAllocatedTableReader<MIB_UNICASTIPADDRESS_TABLE, MIB_UNICASTIPADDRESS_ROW>(
        [&families](TIpHelperPlatform& platform,
                    std::function<DWORD(PMIB_UNICASTIPADDRESS_TABLE*)> get) {
            // Adapts the two-argument call to the one-argument script. The script is captured by
            // copy, as the parameter is gone once this installer returns.
            platform.GetUnicastIpAddressTable =
                [&families, get](ADDRESS_FAMILY family, PMIB_UNICASTIPADDRESS_TABLE* table) {
                    families.push_back(family);
                    return get(table);
                };
        },
        [](TMibUnicastAddressArray& rows) { ReadUnicastAddressTable(rows); });
    // Both families in one table, as the tool tips want them.
    ASSERT_FALSE(families.empty());
    // all_of is true for an empty list, which is why the list is first checked to have entries.
    EXPECT_TRUE(std::all_of(families.begin(), families.end(),
                            [](ADDRESS_FAMILY family) { return family == AF_UNSPEC; }));
}

// As in the typed test, but with no platform member assigned by the test; the caller's single row
// must come through unchanged.
TEST(ReadUnicastAddressTable, AnUnsetPlatformCallIsNoTable) {
    TIpHelperPlatformScope scope(TIpHelperPlatform{});
    TMibUnicastAddressArray rows = PatternRows<MIB_UNICASTIPADDRESS_ROW>(1, 3);
    const TMibUnicastAddressArray before = rows;
    ReadUnicastAddressTable(rows);
    EXPECT_TRUE(SameBytes(rows, before));
}

TEST(ReadInterfaceTable2, AnUnsetPlatformCallIsNoTable) {
    TIpHelperPlatformScope scope(TIpHelperPlatform{});
    TMIBIfRow2Array rows = PatternRows<MIB_IF_ROW2>(1, 3);
    const TMIBIfRow2Array before = rows;
    ReadInterfaceTable2(rows);
    EXPECT_TRUE(SameBytes(rows, before));
}

// The result is the larger of the two directions, with an all-ones value taken as unknown and
// counted as 0. All ones with 100'000'000 gives 100'000'000, and all ones twice gives 0, not the
// maximum.
TEST(LinkSpeed, TakesTheFasterDirectionAndNoUnknown) {
    const std::vector<std::tuple<ULONG64, ULONG64, std::uint64_t>> cases = {
        {0, 0, 0},
        {10'000'000'000, 10'000'000'000, 10'000'000'000},
        {866'000'000, 433'000'000, 866'000'000},
        {1'000'000, 400'000'000'000, 400'000'000'000},
        {~ULONG64{0}, ~ULONG64{0}, 0},
        {~ULONG64{0}, 100'000'000, 100'000'000},
    };
    for (const auto& [receive, transmit, expected] : cases) {
        MIB_IF_ROW2 row{};
        row.ReceiveLinkSpeed = receive;
        row.TransmitLinkSpeed = transmit;
        EXPECT_EQ(LinkSpeed(row), expected) << receive << " / " << transmit;
    }
}

// Checks that the default platform calls the system functions, that a replacement takes effect,
// and that SetIpHelperPlatform hands back the platform it replaces.
TEST(IpHelperPlatform, TheSystemBackendIsInPlaceUntilReplaced) {
    using IfCall = DWORD (*)(PMIB_IFTABLE, ULONG*, BOOL);
    using AddrCall = DWORD (*)(PMIB_IPADDRTABLE, ULONG*, BOOL);
    int scriptedCalls = 0;
    TIpHelperPlatform scripted;
    scripted.GetIfTable = [&scriptedCalls](PMIB_IFTABLE, ULONG*, BOOL) -> DWORD {
        ++scriptedCalls;
        return ERROR_NOT_SUPPORTED;
    };

    TIpHelperPlatform system = SetIpHelperPlatform(scripted);
    // target returns null unless the stored callable has exactly the named type, so the pointer is
    // checked before it is dereferenced for the comparison.
    ASSERT_NE(system.GetIfTable.template target<IfCall>(), nullptr);
    EXPECT_EQ(*system.GetIfTable.template target<IfCall>(), &GetIfTable);
    ASSERT_NE(system.GetIpAddrTable.template target<AddrCall>(), nullptr);
    EXPECT_EQ(*system.GetIpAddrTable.template target<AddrCall>(), &GetIpAddrTable);
    using If2Call = DWORD (*)(PMIB_IF_TABLE2*);
    ASSERT_NE(system.GetIfTable2.template target<If2Call>(), nullptr);
    EXPECT_EQ(*system.GetIfTable2.template target<If2Call>(), &GetIfTable2);
    using UnicastCall = DWORD (*)(ADDRESS_FAMILY, PMIB_UNICASTIPADDRESS_TABLE*);
    ASSERT_NE(system.GetUnicastIpAddressTable.template target<UnicastCall>(), nullptr);
    EXPECT_EQ(*system.GetUnicastIpAddressTable.template target<UnicastCall>(),
              &GetUnicastIpAddressTable);
    EXPECT_TRUE(system.FreeMibTable);

    TMIBIfArray rows;
    ReadInterfaceTable(rows);
    // The script refuses the size query, so the read ends after that one call.
    EXPECT_EQ(scriptedCalls, 1);

    // Puts the system calls back before scriptedCalls goes out of scope, since the scripted lambda
    // refers to it.
    const TIpHelperPlatform replaced = SetIpHelperPlatform(system);
    ULONG size = 0;
    // Calling the returned platform directly raises the same counter, which shows that it is the
    // scripted one.
    replaced.GetIfTable(nullptr, &size, FALSE);
    EXPECT_EQ(scriptedCalls, 2);
}

} // namespace
