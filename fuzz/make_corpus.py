#!/usr/bin/env python3
"""Writes the seed corpus fuzz/corpus/<target>/ from the protocol's own
examples: gateway replies as the gateway sends them, HART requests and
replies with correct checksums, and texts an operator types. Run it again
after changing how a target reads its input."""
import json
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def xor(bs):
    x = 0
    for b in bs:
        x ^= b
    return x


def frame(preambles, body):
    return b"\xff" * preambles + body + bytes([xor(body)])


def hart_reply(preambles, delimiter, address, command, data, code=0):
    body = bytes([delimiter]) + address + bytes([command, len(data) + 2, code, 0]) + data
    return frame(preambles, body)


def f32(v):
    return struct.pack(">f", v)


header = b"\x00\x66\x55\x01"  # channel 1
cmd0_request = header + frame(5, bytes([0x02, 0x80, 0x00, 0x00]))
long_address = bytes([0xA6, 0x06, 0x12, 0x45, 0x11])  # channel 1's instrument
cmd3_request = header + frame(5, bytes([0x82]) + long_address + bytes([0x03, 0x00]))
cmd0_reply = hart_reply(5, 0x06, b"\x80", 0,
                        bytes([0xFE, 0x26, 0x06, 0x05, 0x05, 0x01, 0x01, 0x08, 0x00, 0x12, 0x45, 0x11]))
cmd3_reply = hart_reply(5, 0x86, long_address, 3,
                        f32(12.0) + b"\x0c" + f32(101.325) + b"\x20" + f32(21.5) + b"\x39" + f32(50.0)
                        + b"\x01" + f32(-3.25))
not_implemented = hart_reply(5, 0x06, b"\x80", 48, b"", code=64)


def hart_requests(specs):
    """Requests as fuzz_sim_requests reads them in its second part: channel,
    command, flags (1 long frame, 2 secondary master, 4 protect, 8 unprotect,
    high nibble extra preambles), data length, data."""
    return b"".join(bytes([ch, cmd, flags, len(data)]) + data for ch, cmd, flags, data in specs)


universal_reads = (0, 1, 2, 3, 7, 8, 12, 13, 14, 15, 16, 20, 38, 48, 200)
packed_blanks = bytes.fromhex("820820") * 8
writes = [(0, 17, 0, packed_blanks), (1, 18, 0, packed_blanks[:18] + bytes([12, 12, 126])), (1, 22, 0, b"Tank 7".ljust(32, b"\0")),
          (0, 17, 4, packed_blanks), (1, 22, 0x08, b"x" * 32), (1, 38, 0, b"\x00\x07"), (1, 38, 0, b"\x00\x02"),
          (0, 17, 0, packed_blanks[:23]), (0, 22, 0, b"y" * 32)]

types16 = b"01,01,01,01,01,01,01,01,00,00,00,00,00,00,00,00#"
system = b"QQQ#MD:0,C1:001,BA:300,PCBSN:00000000,001#"
seeds = {
    "fuzz_strtoint": [b"\x00123", b"\x00-2147483648", b"\x002147483647", b"\x002147483648", b"\x00$FF",
                      b"\x00  0x1F", b"\x00+7", b"\x00x1", b"\x00A1", b"\x00-$80000000",
                      b"\x01" + "12".encode("utf-16-le"), b"\x01" + "\u0661\u0662".encode("utf-16-le")],
    "fuzz_typed_frame": [b"\x00\x05\x0002 80 00 00 82", b"\x00\x05\x0002 80 00 00 82 ", b"\x00\x02\x0002 80 00 00 8",
                         b"\x00\x05\x000280", b"\x00\x05\x0002 8G 00", b"\x00\x05\x0002 8  00",
                         b"\x00\x05\x00" + b"FF " * 16],
    "fuzz_gateway_replies": [system, b"QQQ#MD:2C1:017BA:310#", b"QQQ#BE1:" + types16, b"QQQ#BE2:" + types16,
                             b"QQQ#BE1:01,00,A1,00,00,00,00,00,00,00,00,00,00,00,00,00#",
                             b"QQQ#QH01,FMW:0,HART:1015003#", b"QQQ#QH02,FMW:1,HART:1028060#", b"HART:1028060,FMW:1#",
                             b"QQQ#BA:300,BA:121#"],
    "fuzz_channel_count": [b"QQQ#CHN:08#", b"QQQ#CHN:16#", b"QQQ#CHN:32#", b"QQQ#CHN:8#", b"QQS#OK#"],
    "fuzz_hart_frame_start": [b"\x00" + struct.pack(">H", len(cmd0_reply)) + cmd0_reply,
                              b"\x01" + struct.pack(">H", len(cmd3_reply)) + cmd3_reply,
                              b"\x00" + struct.pack(">H", 4) + b"\x00\x00\xff\xff\x06",
                              b"\x01" + struct.pack(">H", 404) + b"\x00" * 402 + b"\xff\x86"],
    "fuzz_hart_command0": [struct.pack(">H", len(cmd0_reply)) + b"\x00" * 6 + cmd0_reply,
                           struct.pack(">H", 12) + b"\x01\x02\x03\x04\x05\x06" + cmd0_reply,
                           struct.pack(">H", len(not_implemented)) + b"\x00" * 6 + not_implemented,
                           struct.pack(">H", 404) + b"\x00" * 6 + b"\x00" * 390 + cmd0_reply[:14]],
    "fuzz_hart_command3": [struct.pack(">H", len(cmd3_reply)) + b"\x00" + cmd3_reply,
                           struct.pack(">H", len(cmd3_reply)) + b"\x01" + cmd3_reply,
                           struct.pack(">H", 20) + b"\x00" + cmd3_reply,
                           struct.pack(">H", 404) + b"\x00" + b"\x00" * 380 + cmd3_reply],
    "fuzz_hart_value": [f32(1.5) + b"\x00", f32(-273.15) + b"\x01", f32(1e20), f32(1e-5), f32(0.0001),
                        struct.pack(">I", 0x7FC00000), struct.pack(">I", 0x7F800000), struct.pack(">I", 0x80000000),
                        f32(123456789.0), struct.pack(">I", 1)],
    # A count of piece lengths, the lengths, then the stream.
    "fuzz_reply_completion": [b"\x00" + cmd0_reply, b"\x01\x00" + cmd0_reply, b"\x02\x06\x02" + cmd3_reply,
                              b"\x01\x04\x00\x12" + cmd0_reply[:-1] + bytes([cmd0_reply[-1] ^ 0x5A]) + not_implemented,
                              b"\x01\x04" + system, b"\x02\x09\x10QQQ#BE1:" + types16,
                              b"\x01\x02QQQ#QH01,FMW:0,HART:1015003#", b"\x01\x03QQQ#CHN:32#",
                              b"\x00QQE#ERR NO CHANNEL#", b"\x01\x01QQQ#MD:X,C1:001,BA:300#",
                              b"\x01\x07QQS#OK ADR:017#", b"\x01\x04KRT#OK PCBSN:1234,12#"],
    "fuzz_sim_requests": [b"\x00\x40QQQ#QV#", b"\x01\x03QQQ#QX1#\r\nQQQ#QX2#QQQ#QX3#QQQ#QH01#",
                          b"\x02\x10QQS#BE1:" + types16 + b"QQS#HA01:1028060#QQS#FMW01:1#QQS#ADR:017#QQS#BA:310#",
                          b"\x00\xffQQS#MD:2#QQS#RESET#KRTECH#PCBSN:12345678,001#",
                          b"\x00\x07" + cmd0_request + cmd3_request, b"\x00\x40" + cmd0_request[4:],
                          b"\x00\x40\x07\x66\x55\x01" + cmd0_request[4:], b"\x00\x05garbage QQQ#QX9#QQS#HA99:1028060#",
                          b"\x00\x02QQS#BE2:01,01",
                          b"\x00\x40" + hart_requests([(ch, cmd, 0, b"") for cmd in universal_reads for ch in (0, 1)]),
                          b"\x01\x40" + hart_requests(writes),
                          b"\x02\x40" + hart_requests([(ch, cmd, flags, b"\x00\x01") for cmd in (0, 3, 15, 38, 48)
                                                       for ch, flags in ((2, 0x01), (3, 0x03), (6, 0x31))])],
}


# The universal decoders: the command's place in the target's list, the
# universal revision, then the reply data (response code, device status, payload).
def universal(index, revision, payload, code=0, status=0):
    return bytes([index, revision, code, status]) + payload


def packed(text):
    """Packed ASCII of a text of 0x20..0x5F, padded with blanks to whole groups."""
    text = text.ljust(-(-len(text) // 4) * 4)
    out = b""
    for i in range(0, len(text), 4):
        v = 0
        for c in text[i:i + 4]:
            v = v << 6 | (ord(c) & 0x3F)
        out += v.to_bytes(3, "big")
    return out


identity5 = bytes.fromhex("FE 26 06 05 05 01 01 08 08 12 34 56")
identity7 = bytes.fromhex("FE E0 1A 05 07 03 02 0A 00 AB CD EF 08 08 01 2C 05 00 26 00 2A 01")
tag_descriptor_date = packed("TT-101".ljust(8)) + packed("BOILER FEED".ljust(16)) + bytes([14, 11, 124])
seeds["fuzz_hart_universal"] = [
    universal(0, 5, identity5), universal(0, 7, identity7), universal(0, 7, identity7[:17]),
    universal(1, 5, b"\x0c" + f32(101.5)), universal(2, 7, f32(16.0) + f32(75.0)), universal(3, 6, b"\x00\x01"),
    universal(4, 7, bytes([64, 65, 0, 250])), universal(5, 5, packed("HELLO WORLD 123".ljust(32))[:23]),
    universal(6, 5, tag_descriptor_date), universal(7, 7, bytes([1, 0xE2, 0x40, 12]) + f32(10) + f32(-10) + f32(0.5)),
    universal(8, 7, bytes([1, 1, 32]) + f32(150) + f32(-40) + f32(2) + bytes([1, 38, 1])),
    universal(8, 5, b"", code=64), universal(12, 7, b"FT-2001 Z\xfcrich".ljust(32, b"\x00")),
    universal(14, 7, bytes.fromhex("01 00 00 00 00 80 05 00 41"), status=0x10), universal(14, 6, bytes(27)),
    universal(10, 5, b"", code=0x88), bytes([15, 5, 0, 0, 1, 2]),
    universal(15, 5, f32(16.0) + b"\x0c" + f32(101.5) + b"\x20" + f32(20.5) + b"\x39" + f32(50) + b"\x01" + f32(-2)),
    universal(15, 7, f32(4.0) + b"\x0c" + f32(0.0) + b"\x20", code=8, status=0x10), universal(16, 5, b"\x00\x01"),
]
seeds["fuzz_packed_ascii"] = [b"\x01" + packed("TT-101  "), b"\x07\x00HELLO WORLD 123", b"\x01\x00tt-101",
                              b"\x03\x01" + "TAG\u00c4".encode("utf-16-le"), b"\x0f\x00" + b"A" * 70,
                              b"\x00" + bytes(range(256))]

def config(count, **changes):
    """A backup document of the command-line program, as it writes one."""
    hart = [{"channel": c, "comm_count": "003", "flow_unit_switch": 0, "hart_mode": "master",
             "instrument_type": {"code": 1, "name": "1)Universal Instrument"}, "leader_length": 5}
            for c in range(1, count + 1)]
    types = [{"channel": c, "code": 1, "name": "1 Universal HART Inst."} for c in range(1, count + 1)]
    doc = {"format": "kr400m-config", "version": 1, "time": "2026-12-12T00:00:00Z", "link": "tcp 127.0.0.1:7000",
           "channels": count, "hart": hart, "types": types,
           "system": {"mode": {"index": 0, "name": "0_MODBUS_TCP(RTU)"}, "modbus_address": "001",
                      "rs485": {"baud": 9600, "parity": "none", "stop_bits": 1}}}
    doc.update(changes)
    return json.dumps(doc, indent=1).encode()


def instruments(count):
    """Each channel's instrument as a backup records it: none on channel 2,
    a HART 7 one with a long tag in ISO Latin-1, a tag not read."""
    out = []
    for c in range(1, count + 1):
        if c == 2:
            out.append({"channel": c, "present": False})
            continue
        out.append({"channel": c, "present": True, "manufacturer_id": 0x26, "device_type": 6,
                    "device_id": "%06X" % (0x123400 + c * 0x1111), "hart_revision": 7 if c % 2 else 5,
                    "tag": None if c == 3 else "PT-%d" % (100 + c),
                    "long_tag": ("PT-%d Z\u00fcrich inlet" % (100 + c)) if c % 2 else None})
    return out


seeds["fuzz_config_file"] = [config(8), config(16), config(32), config(8, version=2),
                             config(8, channels=16), b'{"format":"kr400m-config"', b"[]",
                             config(8, channels=1.6e32),
                             config(8, instruments=instruments(8)), config(32, instruments=instruments(32)),
                             config(8, instruments=instruments(8)[:7])]

# Two backups, cut at a NUL byte, for the comparison of diff.
def changed(count, channel, **members):
    doc = json.loads(config(count))
    doc["hart"][channel - 1].update(members)
    return json.dumps(doc).encode()


seeds["fuzz_config_diff"] = [config(8) + b"\0" + config(8), config(8) + b"\0" + changed(8, 7, leader_length=8),
                             config(8) + b"\0" + config(16), changed(16, 3, hart_mode="backup") + b"\0" + config(16),
                             config(8, system={"mode": {"index": 2}, "modbus_address": "017",
                                               "rs485": {"baud": 19200, "parity": "even", "stop_bits": 2}})
                             + b"\0" + config(8),
                             config(8, instruments=instruments(8)) + b"\0" + config(8, instruments=instruments(8)[:7])]

for target, inputs in seeds.items():
    folder = os.path.join(here, target)
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        os.remove(os.path.join(folder, old))
    for i, data in enumerate(inputs, 1):
        with open(os.path.join(folder, "seed%02d" % i), "wb") as f:
            f.write(data)
