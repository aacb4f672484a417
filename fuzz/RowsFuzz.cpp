// Arbitrary interface and address rows through the traffic record, the
// texts made from them, and the window that shows them.
//
// Input: one byte with the number of interface rows (low 3 bits), one with
// the number of address rows (low 3 bits), then the rows, 860 and 24 bytes
// each (a row the input runs out in is completed with zero bytes), then
// values for the counters, speeds and times, and the quantity texts. Every
// row given to a record directly is a heap block of its own, so a read past
// its end is a read into AddressSanitizer's red zone.
#include "IPHelper.h"
#include "MainFormUnit.h"
#include "TTabSet.h"
#include "TrafficUnit.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

class TInput {
public:
    TInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The next `count` bytes into `out`; zeros once the input is used up.
    void Bytes(void* out, std::size_t count) {
        const std::size_t available = std::min(count, size_ - offset_);
        if (available != 0) {
            std::memcpy(out, data_ + offset_, available);
        }
        std::memset(static_cast<std::byte*>(out) + available, 0, count - available);
        offset_ += available;
    }
    template <typename T> T Value() {
        T value;
        Bytes(&value, sizeof value);
        return value;
    }
    std::string Text(std::size_t maxLength) {
        const std::size_t length = Value<std::uint8_t>() % (maxLength + 1);
        std::string text(length, '\0');
        Bytes(text.data(), length);
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

TMIBIfArray interfaceTable;
TMIBIfRow2Array wideTable; // the same interfaces with 64-bit counters
TMibIPAddrArray addressTable;
TMainForm* form = nullptr;

// The platform's size protocol over the fuzzed tables.
template <typename Table, typename Row>
DWORD Answer(Table* table, ULONG* size, const std::vector<Row>& rows) {
    const auto needed = static_cast<ULONG>(sizeof(DWORD) + rows.size() * sizeof(Row));
    if (table == nullptr || *size < needed) {
        *size = needed;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    table->dwNumEntries = static_cast<DWORD>(rows.size());
    if (!rows.empty()) {
        std::memcpy(reinterpret_cast<std::byte*>(table) + sizeof(DWORD), rows.data(),
                    rows.size() * sizeof(Row));
    }
    return NO_ERROR;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char name[] = "fuzz_rows";
    static char* qtArgv[] = {name, nullptr};
    new QApplication(qtArgc, qtArgv); // for the life of the process

    TIpHelperPlatform platform;
    platform.GetIfTable = [](PMIB_IFTABLE table, ULONG* size, BOOL) {
        return Answer(table, size, interfaceTable);
    };
    platform.GetIpAddrTable = [](PMIB_IPADDRTABLE table, ULONG* size, BOOL) {
        return Answer(table, size, addressTable);
    };
    platform.GetIfTable2 = [](PMIB_IF_TABLE2* table) -> DWORD {
        constexpr std::size_t rowsAt = offsetof(MIB_IF_TABLE2, Table);
        auto* block = new std::byte[rowsAt + (wideTable.size() + 1) * sizeof(MIB_IF_ROW2)];
        const auto count = static_cast<ULONG>(wideTable.size());
        std::memcpy(block, &count, sizeof count);
        if (!wideTable.empty()) {
            std::memcpy(block + rowsAt, wideTable.data(), wideTable.size() * sizeof(MIB_IF_ROW2));
        }
        *table = reinterpret_cast<PMIB_IF_TABLE2>(block);
        return NO_ERROR;
    };
    platform.FreeMibTable = [](void* memory) { delete[] static_cast<std::byte*>(memory); };
    SetIpHelperPlatform(platform);

    form = new TMainForm();
    form->Timer->stop(); // passes are run by hand
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TInput input(data, size);
    const unsigned interfaces = input.Value<std::uint8_t>() & 7u;
    const unsigned addresses = input.Value<std::uint8_t>() & 7u;
    std::vector<std::unique_ptr<MIB_IFROW>> rows;
    for (unsigned i = 0; i < interfaces; ++i) {
        rows.push_back(std::make_unique<MIB_IFROW>());
        input.Bytes(rows.back().get(), sizeof(MIB_IFROW));
    }
    addressTable.clear();
    for (unsigned i = 0; i < addresses; ++i) {
        addressTable.push_back(input.Value<MIB_IPADDRROW>());
        (void)IPv4Text(addressTable.back().dwAddr);
    }

    // The record and its texts, straight from each row.
    for (const std::unique_ptr<MIB_IFROW>& row : rows) {
        (void)MacAddressText(row->bPhysAddr, row->dwPhysAddrLen);
        int added = 0;
        TTraffic record(*row, [&added](TTraffic*) { ++added; });
        if (added != 1 || record.Description.size() > 256 || record.MACAddress.size() > 23) {
            std::abort();
        }
        record.Update(input.Value<std::uint64_t>(), input.Value<std::uint64_t>(),
                      input.Value<std::uint64_t>());
        const std::uint64_t totalIn = record.TotalIn;
        record.Update(input.Value<std::uint64_t>(), input.Value<std::uint64_t>(),
                      input.Value<std::uint64_t>(),
                      record.LastUpdateAt + std::chrono::milliseconds(input.Value<std::int32_t>()),
                      input.Value<std::uint64_t>());
        // A total only ever grows, and a per-second figure is at most what
        // the update added (unless the total stopped at its largest value).
        const bool saturated = record.TotalIn == std::numeric_limits<std::uint64_t>::max();
        if (record.TotalIn < totalIn ||
            (!saturated && record.InPerSec > record.TotalIn - totalIn)) {
            std::abort();
        }
        (void)record.StateText();
        record.ElapsedTicks = input.Value<std::uint64_t>();
        (void)record.DurationText();
        record.Freeze();
        record.MarkDisconnected();
        record.Unfreeze();
        (void)record.StateText();
    }
    const TNumberSeparators separators{input.Text(4), input.Text(4)};
    (void)FormatByteCount(input.Value<std::uint64_t>(), separators);
    (void)FormatBitRate(input.Value<std::uint64_t>(), separators);

    // The window over the same rows: a pass that makes the records, one that
    // updates them, and every tab shown once.
    interfaceTable.clear();
    wideTable.clear();
    for (const std::unique_ptr<MIB_IFROW>& row : rows) {
        interfaceTable.push_back(*row);
        MIB_IF_ROW2 wide{};
        wide.InterfaceIndex = row->dwIndex;
        wide.InOctets = input.Value<std::uint64_t>();
        wide.OutOctets = input.Value<std::uint64_t>();
        wide.ReceiveLinkSpeed = input.Value<std::uint64_t>();
        wide.TransmitLinkSpeed = input.Value<std::uint64_t>();
        wideTable.push_back(wide);
    }
    form->PollInterfaces();
    for (MIB_IF_ROW2& row : wideTable) {
        row.InOctets += input.Value<std::uint64_t>();
        row.OutOctets += input.Value<std::uint64_t>();
    }
    form->PollInterfaces();
    for (int i = form->TrafficTabs->Count() - 1; i >= 0; --i) {
        form->TrafficTabs->SetTabIndex(i);
    }
    form->ShowCurrentTraffic();
    // The next input starts from an empty strip: with no record selected,
    // the refresh frees every record.
    CurrentTraffic = nullptr;
    form->ShowCurrentTraffic();
    if (form->TrafficTabs->Count() != 0) {
        std::abort();
    }
    return 0;
}
