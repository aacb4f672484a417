// A scripted stand-in for the operating system's interface and address
// tables, put in place for the readers for the fixture's lifetime. It keeps
// the platform's size protocol, so the readers run their real code paths.
#pragma once

#include "IPHelper.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class ScriptedTables {
public:
    ScriptedTables();
    ~ScriptedTables();
    ScriptedTables(const ScriptedTables&) = delete;
    ScriptedTables& operator=(const ScriptedTables&) = delete;

    // The interface table. Its MIB_IF_ROW2 form (GetIfTable2) carries the
    // same rows, their 32-bit counters and speed widened, unless `wide`
    // holds 64-bit ones for the index.
    std::vector<MIB_IFROW> interfaces;
    std::vector<MIB_IPADDRROW> addresses;
    struct TWide {
        std::uint64_t inOctets = 0;
        std::uint64_t outOctets = 0;
        std::uint64_t speed = 0;
    };
    std::unordered_map<std::uint32_t, TWide> wide;
    // Interfaces with no hardware behind them; the others are hardware.
    std::unordered_set<std::uint32_t> virtualIndexes;
    // Every IPv4 and IPv6 address (GetUnicastIpAddressTable).
    std::vector<MIB_UNICASTIPADDRESS_ROW> unicast;

    // Make the next reads fail at the first call (no table), or throw from
    // inside the platform call.
    bool failInterfaceRead = false;
    bool throwOnInterfaceRead = false;
    bool throwOnAddressRead = false;
    int interfaceReads = 0;
    int addressReads = 0;
    int unicastReads = 0;

    // The scripted platform, for tests that replace a part of it.
    const TIpHelperPlatform& Platform() const { return scripted_; }

    // Gives the platform a watch on the addresses, as Windows has one: the
    // readers then keep the address tables until NotifyAddressChange. Off
    // unless asked for, since most tests change the tables without telling.
    void WatchAddresses();
    // Tells the running watch, if any, that the addresses changed.
    void NotifyAddressChange();
    // Whether a watch is running: started by the readers' seam, not stopped.
    bool Watched() const { return static_cast<bool>(addressChanged_); }

    // The MIB_IF_ROW2 that GetIfTable2 serves for `row`: named "if<index>",
    // its description and type the row's, its permanent address its MAC (so
    // that InterfaceIdentity gives "mac:..."), with hardware behind it unless
    // listed in virtualIndexes.
    MIB_IF_ROW2 WideRow(const MIB_IFROW& row) const;

    // A row with the given counters; the MAC is derived from the index, the
    // type is Ethernet.
    static MIB_IFROW Row(std::uint32_t index, std::uint32_t inOctets = 0,
                         std::uint32_t outOctets = 0, std::uint32_t speed = 100000000,
                         const std::string& description = "eth");
    // `dotted` as "10.0.0.1"; throws std::invalid_argument for anything else.
    static MIB_IPADDRROW Address(std::uint32_t index, const std::string& dotted);
    // dwAddr (network byte order) as a number that orders addresses the way
    // their dotted texts read, on any host.
    static std::uint32_t HostOrder(DWORD address);
    // "192.0.2.1" or "2001:db8::1", with its on-link prefix.
    static MIB_UNICASTIPADDRESS_ROW Unicast(std::uint32_t index, const std::string& text,
                                            std::uint8_t prefixLength);
    // The identity the window knows the interface of `row` by.
    std::string Identity(const MIB_IFROW& row) const;

    MIB_IFROW* Find(std::uint32_t index);
    void Remove(std::uint32_t index);

private:
    TIpHelperPlatform scripted_;
    std::function<void()> addressChanged_;
    // Last: its end stops the watch, which clears addressChanged_.
    std::optional<TIpHelperPlatformScope> scope_;
};
