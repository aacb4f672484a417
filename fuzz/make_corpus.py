#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.

The seeds are small and readable here rather than in hex: a few ordinary
inputs and a few that a broken row or kernel answer would give, so the
fuzzer starts from every branch of the input formats that RowsFuzz.cpp and
NetlinkFuzz.cpp describe.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# --- fuzz_rows: [interfaces][addresses] rows... values...

ROW_SIZE = 860


def if_row(index, in_octets=0, out_octets=0, speed=100_000_000, phys=b"\x02\x00\x00\x00\x00\x01",
           phys_len=None, descr=b"eth0", descr_len=None):
    row = bytearray(ROW_SIZE)
    struct.pack_into("<I", row, 512, index)
    struct.pack_into("<I", row, 524, speed)
    struct.pack_into("<I", row, 528, len(phys) if phys_len is None else phys_len)
    row[532:532 + min(len(phys), 8)] = phys[:8]
    struct.pack_into("<I", row, 552, in_octets)
    struct.pack_into("<I", row, 576, out_octets)
    struct.pack_into("<I", row, 600, len(descr) + 1 if descr_len is None else descr_len)
    row[604:604 + min(len(descr), 256)] = descr[:256]
    return bytes(row)


def addr_row(index, dotted):
    address = bytes(int(part) for part in dotted.split("."))
    return address + struct.pack("<I", index) + bytes(16)


def values(*numbers):
    return b"".join(struct.pack("<I", n & 0xFFFFFFFF) for n in numbers)


ROWS = {
    "ordinary": bytes([1, 1]) + if_row(2) + addr_row(2, "10.0.0.2") + values(1500, 700, 10**9),
    "lengths_out_of_range": bytes([1, 0]) + if_row(
        7, phys=b"\xAA" * 8, phys_len=0xFFFFFFFF, descr=b"\xFF" * 256,
        descr_len=0xFFFFFFFF) + values(5, 5, 0, 0xFFFFFFFF),
    "full_description": bytes([2, 2]) + if_row(
        3, descr=("\u00e9" * 127).encode() + b"x", descr_len=256, phys_len=9) + if_row(
        4, descr=b"  \t padded \x01 ", phys=b"", phys_len=0) + addr_row(3, "192.168.1.10") +
        addr_row(3, "10.0.0.5") + values(1, 2, 3, 4, 5, 6, 86400),
    "same_index_wrapping": bytes([3, 0]) + if_row(9, 0xFFFFFF00, 0xFFFFFFFF) + if_row(
        9, 0x10, 0x20) + if_row(9, 0, 0, speed=0xFFFFFFFF, descr=b"", descr_len=1) +
        values(0x200, 0, 0xFFFFFFFF, 7, 7, 7, 0xFFFFFFFF, 1, 2),
    "no_rows": bytes([0, 0]) + bytes([3]) + b".,\xe2" + bytes([1]) + b" " + struct.pack(
        "<Q", 0xFFFFFFFFFFFFFFFF) + values(999_999_999),
}

# --- fuzz_netlink: chunks of [kind][length u16][bytes]

SEQ, PORT = 4711, 1234
RTM_NEWLINK, RTM_NEWADDR = 16, 20
NLMSG_ERROR, NLMSG_DONE = 2, 3
NLM_F_MULTI, NLM_F_DUMP_INTR = 0x2, 0x10
IFLA_ADDRESS, IFLA_IFNAME, IFLA_MTU, IFLA_STATS = 1, 3, 4, 7
IFLA_OPERSTATE, IFLA_IFALIAS, IFLA_STATS64, IFLA_CARRIER_CHANGES = 16, 20, 23, 35
IFA_ADDRESS, IFA_LOCAL, IFA_BROADCAST = 1, 2, 4
AF_INET = 2
IFF_UP, IFF_RUNNING = 0x1, 0x40


def pad(data):
    return data + bytes(-len(data) % 4)


def attr(kind, payload):
    return pad(struct.pack("<HH", 4 + len(payload), kind) + payload)


def message(kind, body, flags=NLM_F_MULTI, seq=SEQ, port=PORT):
    return struct.pack("<IHHII", 16 + len(body), kind, flags, seq, port) + body


def link(index, name, rx=0, tx=0, extra=b"", flags=NLM_F_MULTI, stats32=False):
    header = struct.pack("<BBHiII", 0, 0, 1, index, IFF_UP | IFF_RUNNING, 0)
    counters = [10, 20, rx, tx, 0, 0, 0, 0, 3] + [0] * 15
    stats = (attr(IFLA_STATS, struct.pack("<24I", *[c & 0xFFFFFFFF for c in counters]))
             if stats32 else attr(IFLA_STATS64, struct.pack("<24Q", *counters)))
    body = (header + attr(IFLA_IFNAME, name + b"\0") + attr(IFLA_MTU, struct.pack("<I", 1500)) +
            attr(IFLA_OPERSTATE, b"\x06") + attr(IFLA_ADDRESS, b"\x02\x00\x00\x00\x00" +
                                                 bytes([index & 0xFF])) +
            attr(IFLA_CARRIER_CHANGES, struct.pack("<I", 2)) + stats + extra)
    return pad(message(RTM_NEWLINK, body, flags))


def address(index, dotted, prefix=24):
    raw = bytes(int(part) for part in dotted.split("."))
    body = struct.pack("<BBBBI", AF_INET, prefix, 0, 0, index) + attr(IFA_LOCAL, raw) + attr(
        IFA_ADDRESS, raw) + attr(IFA_BROADCAST, raw[:3] + b"\xff")
    return pad(message(RTM_NEWADDR, body))


def done(error=0, flags=NLM_F_MULTI):
    return message(NLMSG_DONE, struct.pack("<i", error), flags)


def chunk(kind, data=b""):
    return bytes([kind]) + struct.pack("<H", len(data)) + data


LINKS, ADDRESSES, CLOSE, SPEED, READ = range(5)

NETLINK = {
    "ordinary": chunk(LINKS, link(1, b"lo") + link(2, b"eth0", 123456, 654321)) +
    chunk(LINKS, done()) + chunk(ADDRESSES, address(1, "127.0.0.1", 8) + address(
        2, "10.0.0.2") + done()) + chunk(SPEED, struct.pack("<I", 0xFFFFFFFF)) + chunk(
        SPEED, struct.pack("<I", 1000)) + chunk(READ),
    "interrupted_then_whole": chunk(LINKS, link(2, b"eth0") + link(
        3, b"eth1", flags=NLM_F_MULTI | NLM_F_DUMP_INTR) + done()) + chunk(CLOSE) + chunk(
        LINKS, link(2, b"eth0", 5) + link(3, b"eth1", 6) + done()) + chunk(
        ADDRESSES, done()) + chunk(READ),
    "truncated": chunk(LINKS, (link(2, b"eth0") + link(3, b"eth1"))[:-13]) + chunk(
        ADDRESSES, address(2, "10.0.0.2")[:-6]) + chunk(READ),
    "odd_attributes": chunk(LINKS, link(
        4, b"\xf0\x9f\x92\xa9" + b"n" * 20, 2**32 + 16, 2**40, stats32=True,
        extra=attr(IFLA_IFALIAS, b"uplink") + attr(0x3FF, b"\x01\x02\x03") + attr(
            IFLA_ADDRESS, bytes(range(20)))) + done()) + chunk(SPEED, b"\x00\x00\x00\x80") +
    chunk(READ),
    "misaligned": chunk(0x80 | LINKS, link(5, b"wlan0", 7, 9)[:-2]) + chunk(
        0x80 | LINKS, done()) + chunk(0x80 | ADDRESSES, address(5, "192.168.0.5") + done()) +
    chunk(READ),
    "error_reply": chunk(LINKS, message(NLMSG_ERROR, struct.pack("<i", -1) + bytes(16))) +
    chunk(ADDRESSES, done(-16)) + chunk(READ),
}


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    write("fuzz_rows", ROWS)
    write("fuzz_netlink", NETLINK)
