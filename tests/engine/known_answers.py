#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Writes tests/engine/known_answers.inc: the checksum of every algorithm kind
# over a fixed byte pattern, for lengths 0 to 130 and for 1 MiB, computed here
# by an implementation of its own, written from the published descriptions
# (bit-by-bit CRCs, the MD4 and MD5 compression functions from their RFCs).
# The engine's tests compare against the literals this writes; the engine is
# never asked. Each building block is checked first against an outside
# answer: zlib's CRC-32, hashlib's MD5, and the RFC 1320 test suite.
import hashlib, struct, sys, zlib

MASK = 0xFFFFFFFF


def pattern(n):
    # Every byte value occurs in each 256-byte stretch; the high part of the
    # index shifts the stretches against each other, so no 64-byte piece
    # repeats an earlier one.
    return bytes(((i * 167 + (i >> 8) * 13 + 7) & 0xFF) for i in range(n))


def crc_bitwise(data, reversed_poly, width, init, xorout):
    # One shift step per bit, least significant bit first: no table.
    reg = init
    for byte in data:
        reg ^= byte
        for _ in range(8):
            reg = (reg >> 1) ^ reversed_poly if reg & 1 else reg >> 1
    return (reg ^ xorout) & ((1 << width) - 1)


def signed_sum(data):
    return sum(b - 256 if b >= 128 else b for b in data) & MASK


def rotl(x, s):
    return ((x << s) | (x >> (32 - s))) & MASK


def pad(data):
    bits = (len(data) * 8) & MASK  # the bit count is kept modulo 2^32
    tail = b"\x80" + b"\0" * ((55 - len(data)) % 64)
    return data + tail + struct.pack("<II", bits, 0)


def md4(data):
    a, b, c, d = 0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476
    m = pad(data)
    for off in range(0, len(m), 64):
        x = struct.unpack("<16I", m[off:off + 64])
        aa, bb, cc, dd = a, b, c, d
        f = lambda x_, y, z: (x_ & y) | (~x_ & z)
        g = lambda x_, y, z: (x_ & y) | (x_ & z) | (y & z)
        h = lambda x_, y, z: x_ ^ y ^ z
        for i in range(16):
            k, s = i, (3, 7, 11, 19)[i % 4]
            t = (a + f(b, c, d) + x[k]) & MASK
            a, b, c, d = d, rotl(t, s), b, c
        for i in range(16):
            k, s = (i % 4) * 4 + i // 4, (3, 5, 9, 13)[i % 4]
            t = (a + g(b, c, d) + x[k] + 0x5A827999) & MASK
            a, b, c, d = d, rotl(t, s), b, c
        order = (0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15)
        for i in range(16):
            k, s = order[i], (3, 9, 11, 15)[i % 4]
            t = (a + h(b, c, d) + x[k] + 0x6ED9EBA1) & MASK
            a, b, c, d = d, rotl(t, s), b, c
        a, b, c, d = (a + aa) & MASK, (b + bb) & MASK, (c + cc) & MASK, (d + dd) & MASK
    return struct.pack("<4I", a, b, c, d).hex()


def md5(data, constant35):
    import math
    t = [int(abs(math.sin(i + 1)) * 2**32) & MASK for i in range(64)]
    t[34] = constant35
    shifts = ((7, 12, 17, 22), (5, 9, 14, 20), (4, 11, 16, 23), (6, 10, 15, 21))
    a0, b0, c0, d0 = 0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476
    m = pad(data)
    for off in range(0, len(m), 64):
        x = struct.unpack("<16I", m[off:off + 64])
        a, b, c, d = a0, b0, c0, d0
        for i in range(64):
            r = i // 16
            if r == 0:
                f, k = (b & c) | (~b & d), i
            elif r == 1:
                f, k = (d & b) | (~d & c), (5 * i + 1) % 16
            elif r == 2:
                f, k = b ^ c ^ d, (3 * i + 5) % 16
            else:
                f, k = c ^ (b | (~d & MASK)), (7 * i) % 16
            s = (a + (f & MASK) + x[k] + t[i]) & MASK
            a, d, c, b = d, c, b, (b + rotl(s, shifts[r][i % 4])) & MASK
        a0, b0, c0, d0 = (a0 + a) & MASK, (b0 + b) & MASK, (c0 + c) & MASK, (d0 + d) & MASK
    return struct.pack("<4I", a0, b0, c0, d0).hex()


def self_check():
    probe = pattern(300)
    assert crc_bitwise(probe, 0xEDB88320, 32, MASK, MASK) == zlib.crc32(probe)
    assert crc_bitwise(b"123456789", 0xA001, 16, 0, 0) == 0xBB3D  # published check value
    assert crc_bitwise(b"123456789", 0x8408, 16, 0, 0) == 0x2189  # published check value
    for n in (0, 55, 56, 63, 64, 65, 300):
        assert md5(pattern(n), 0x6D9D6122) == hashlib.md5(pattern(n)).hexdigest()
    rfc1320 = {
        b"": "31d6cfe0d16ae931b73c59d7e0c089c0",
        b"abc": "a448017aaf21d8525fc10ae87aa6729d",
        b"message digest": "d9130a8164549fe818874806e1c7014b",
        b"1234567890" * 8: "e33b4ddc9c38f2199c3e7b164fcc0536",
    }
    for text, digest in rfc1320.items():
        assert md4(text) == digest


# (name in the test, function of the bytes giving the checksum text)
KINDS = [
    ("sum8", lambda d: "%02x" % (signed_sum(d) & 0xFF)),
    ("sum16", lambda d: "%04x" % (signed_sum(d) & 0xFFFF)),
    ("sum32", lambda d: "%08x" % signed_sum(d)),
    ("crc16", lambda d: "%04x" % crc_bitwise(d, 0xA001, 16, 0, 0)),
    ("crc16Reverse", lambda d: "%04x" % crc_bitwise(d, 0xC002, 16, 0, 0)),
    ("ccitt", lambda d: "%04x" % crc_bitwise(d, 0x8408, 16, 0, 0)),
    ("ccittReverse", lambda d: "%04x" % crc_bitwise(d, 0x8810, 16, 0, 0)),
    ("lrc16", lambda d: "%04x" % crc_bitwise(d, 0x8000, 16, 0, 0)),
    ("crc32", lambda d: "%08x" % crc_bitwise(d, 0xEDB88320, 32, 0, 0)),
    ("crc32Inverted", lambda d: "%08x" % zlib.crc32(d)),
    ("md4", md4),
    ("md5Variant", lambda d: md5(d, 0x69D96122)),
]


def main(out):
    self_check()
    short = [pattern(n) for n in range(131)]
    long = pattern(1 << 20)
    lines = ["// SPDX-License-Identifier: MIT",
             "// Written by tests/engine/known_answers.py; do not edit by hand.",
             "// Per kind: the checksum of the first n bytes of the pattern for n = 0 to",
             "// 130, then of its first 1 MiB."]
    for name, fn in KINDS:
        lines.append(f"constexpr KindAnswers {name}Answers = {{")
        lines.append("    {")
        for n, data in enumerate(short):
            lines.append(f'        "{fn(data)}",  // {n}')
        lines.append("    },")
        lines.append(f'    "{fn(long)}",  // 1 MiB')
        lines.append("};")
    open(out, "w").write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "known_answers.inc")
