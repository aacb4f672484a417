// Arbitrary netlink answers into the Linux tables: the dump parsers, and
// TNetlinkTables over a kernel source that replays the fuzzed datagrams,
// read through the two readers and through the size protocol directly.
//
// Input: chunks of [kind: 1 byte][length: 2 bytes, little-endian][bytes].
//   (kind & 0x7F) % 5 == 0: a datagram for the open link dump answer
//                         1: a datagram for the open address dump answer
//                         2: close the open answers; the next dump attempt takes them
//                         3: the next link speed answer, Mb/s (fewer than 4 bytes: none)
//                         4: read both tables now
// Each datagram ends where its heap block ends, and starts one byte into the
// block when the kind's top bit is set (a buffer off the netlink boundary);
// messages must match sequence 4711 and port 1234, as the seeds do. A dump
// with no answer left fails, as a socket with nothing to read does.
#include "IPHelper.h"
#include "NetlinkTables.h"
#include "RtnlMessages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace {

using namespace ostrel::rtnl;

constexpr std::uint32_t kSequence = 4711;
constexpr std::uint32_t kPortId = 1234;

class TDatagram {
public:
    TDatagram(const std::uint8_t* data, std::size_t length, bool misaligned)
        : shift_(misaligned ? 1 : 0), storage_(length + shift_) {
        if (length != 0) {
            std::memcpy(storage_.data() + shift_, data, length);
        }
    }
    std::span<const std::byte> Bytes() const {
        return std::span<const std::byte>(storage_).subspan(shift_);
    }

private:
    std::size_t shift_;
    std::vector<std::byte> storage_;
};

using TAnswer = std::vector<TDatagram>;

struct TScript {
    std::deque<TAnswer> links, addresses;
    TAnswer openLinks, openAddresses;
    std::deque<std::optional<std::uint32_t>> speeds;
    std::uint64_t space = 1;

    void Close() {
        links.push_back(std::move(openLinks));
        addresses.push_back(std::move(openAddresses));
        openLinks.clear();
        openAddresses.clear();
    }
};

template <typename Record>
TDumpStatus Replay(std::deque<TAnswer>& answers, TMessageParse (*parse)(const nlmsghdr*, Record&),
                   std::vector<Record>& records) {
    if (answers.empty()) {
        return TDumpStatus::Failed;
    }
    const TAnswer answer = std::move(answers.front());
    answers.pop_front();
    auto next = answer.begin();
    return CollectDump(
        [&]() -> std::optional<std::span<const std::byte>> {
            if (next == answer.end()) {
                return std::nullopt;
            }
            return (next++)->Bytes();
        },
        kSequence, kPortId, parse, records);
}

TKernelSource Source(TScript& script) {
    TKernelSource source;
    source.dumpLinks = [&script](std::vector<TLinkInfo>& links) {
        return Replay(script.links, &ParseLinkMessage, links);
    };
    source.dumpAddresses = [&script](std::vector<TAddressInfo>& addresses) {
        return Replay(script.addresses, &ParseAddressMessage, addresses);
    };
    source.linkSpeedMbps = [&script](const std::string&) -> std::optional<std::uint32_t> {
        if (script.speeds.empty()) {
            return std::nullopt;
        }
        const std::optional<std::uint32_t> speed = script.speeds.front();
        script.speeds.pop_front();
        return speed;
    };
    source.networkNamespace = [&script] { return script.space; };
    return source;
}

// What the Linux tables deliver must fit the rows' fields.
void CheckRows(const TMIBIfArray& rows) {
    for (const MIB_IFROW& row : rows) {
        const bool named =
            std::find(std::begin(row.wszName), std::end(row.wszName), 0) != std::end(row.wszName);
        if (!named || row.dwPhysAddrLen > MAXLEN_PHYSADDR || row.dwDescrLen == 0 ||
            row.dwDescrLen > MAXLEN_IFDESCR || row.dwIndex == 0) {
            std::abort();
        }
    }
}

void CheckRows(const TMIBIfRow2Array& rows) {
    for (const MIB_IF_ROW2& row : rows) {
        const auto terminated = [](const WCHAR(&text)[IF_MAX_STRING_SIZE + 1]) {
            return std::find(std::begin(text), std::end(text), 0) != std::end(text);
        };
        if (!terminated(row.Alias) || !terminated(row.Description) ||
            row.PhysicalAddressLength > IF_MAX_PHYS_ADDRESS_LENGTH || row.InterfaceIndex == 0) {
            std::abort();
        }
    }
}

// The size protocol by hand, with a buffer one byte short first; every
// buffer is exactly as large as the call is told.
void ReadBySize(TNetlinkTables& tables) {
    ULONG size = 0;
    if (tables.GetIfTable(nullptr, &size, TRUE) != ERROR_INSUFFICIENT_BUFFER) {
        return;
    }
    if (size > sizeof(DWORD)) {
        ULONG shortSize = size - 1;
        std::vector<std::byte> tooSmall(shortSize);
        if (tables.GetIfTable(reinterpret_cast<PMIB_IFTABLE>(tooSmall.data()), &shortSize, TRUE) ==
            NO_ERROR) {
            std::abort();
        }
    }
    std::vector<std::byte> buffer(size);
    (void)tables.GetIfTable(reinterpret_cast<PMIB_IFTABLE>(buffer.data()), &size, TRUE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TScript script;
    TNetlinkTables tables(Source(script));
    const TIpHelperPlatformScope scope(PlatformOf(tables));

    const auto read = [&] {
        script.Close();
        TMIBIfArray interfaces;
        ReadInterfaceTable(interfaces);
        CheckRows(interfaces);
        TMIBIfRow2Array wide;
        ReadInterfaceTable2(wide);
        CheckRows(wide);
        TMibIPAddrArray addresses;
        ReadAddressTable(addresses);
        for (const MIB_IPADDRROW& row : addresses) {
            (void)IPv4Text(row.dwAddr);
        }
        ReadBySize(tables);
        ++script.space;
    };

    std::size_t offset = 0;
    while (offset < size) {
        const bool misaligned = (data[offset] & 0x80) != 0;
        const std::uint8_t kind = (data[offset++] & 0x7F) % 5;
        std::uint16_t length = 0;
        const std::size_t lengthBytes = std::min<std::size_t>(2, size - offset);
        std::memcpy(&length, data + offset, lengthBytes);
        offset += lengthBytes;
        length = static_cast<std::uint16_t>(std::min<std::size_t>(length, size - offset));
        TDatagram bytes(data + offset, length, misaligned);
        offset += length;

        switch (kind) {
        case 0:
        case 1: {
            // The parsers on their own, each message type with each parser.
            for (const auto parse :
                 {+[](const nlmsghdr* m) {
                      TLinkInfo link;
                      return ParseLinkMessage(m, link);
                  },
                  +[](const nlmsghdr* m) {
                      TAddressInfo address;
                      return ParseAddressMessage(m, address);
                  },
                  +[](const nlmsghdr* m) {
                      TUnicastAddressInfo address;
                      const TMessageParse parsed = ParseUnicastAddressMessage(m, address);
                      if (parsed == TMessageParse::Parsed) {
                          (void)UnicastAddressText(MakeUnicastAddressRow(address));
                      }
                      return parsed;
                  }}) {
                (void)ParseDump(bytes.Bytes(), kSequence, kPortId, parse);
            }
            (kind == 0 ? script.openLinks : script.openAddresses).push_back(std::move(bytes));
            break;
        }
        case 2:
            script.Close();
            break;
        case 3: {
            std::optional<std::uint32_t> speed;
            if (bytes.Bytes().size() >= sizeof(std::uint32_t)) {
                speed.emplace();
                std::memcpy(&*speed, bytes.Bytes().data(), sizeof *speed);
                (void)SpeedBitsPerSecond(*speed);
            }
            script.speeds.push_back(speed);
            break;
        }
        default:
            read();
            break;
        }
    }
    read();
    return 0;
}
