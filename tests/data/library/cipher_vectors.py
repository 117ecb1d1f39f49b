#!/usr/bin/env python3
"""Computes the cipher known-answer vectors of tests/library from the file format alone
(independently of the C++ code), and writes the sentence-file fixture.

Format: 0x03, flags (0x01 compressed, 0x02 CRC-16 block, 0x04 SHA-1 block), then the body
(random byte, integrity block, payload) enciphered with c[i] = key[i % 8] ^ p[i] ^ c[i-1].
"""
import hashlib
import struct
import sys
import zlib


def crc16_iso3309(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return crc ^ 0xFFFF


def q_compress(data):
    if not data:
        return b"\0\0\0\0"
    return struct.pack(">I", len(data)) + zlib.compress(data, 9)


def encrypt(plain, key, random_byte, compression, integrity):
    key_bytes = [(key >> (8 * i)) & 0xFF for i in range(8)]
    flags = 0
    payload = plain
    if compression in (0, 1):
        packed = q_compress(plain)
        if compression == 1 or len(packed) < len(plain):
            payload = packed
            flags |= 0x01
    block = b""
    if integrity == 1:
        flags |= 0x02
        block = struct.pack(">H", crc16_iso3309(payload))
    elif integrity == 2:
        flags |= 0x04
        block = hashlib.sha1(payload).digest()
    body = bytes([random_byte]) + block + payload
    out = bytearray()
    previous = 0
    for i, byte in enumerate(body):
        previous = key_bytes[i % 8] ^ byte ^ previous
        out.append(previous)
    return bytes([0x03, flags]) + bytes(out)


KEY = 0x0123456789ABCDEF
RANDOM = 0xA5
TEXT = ('[{"index":0,"es":"Hola, ¿qué tal?","zh":"你好"},' * 3).encode("utf-8")
SHORT = b"hola"
# The ".bin" key: high half 0x2B8E49D7, low half 0x6D1FA3C5.
SENTENCE_KEY = (0x2B8E49D7 << 32) | 0x6D1FA3C5
SENTENCE_JSON = '{"sentences":[{"start":0,"text":"Buenos días"},{"start":1500,"text":"¿Cómo estás?"}]}'

if __name__ == "__main__":
    assert crc16_iso3309(b"123456789") == 0x906E
    for compression in (0, 1, 7):
        for integrity in (1, 2, 0):
            for name, plain in (("text", TEXT), ("short", SHORT), ("empty", b"")):
                cipher = encrypt(plain, KEY, RANDOM, compression, integrity)
                print(f'{compression} {integrity} {name} {cipher.hex()}')
    if len(sys.argv) > 1:
        with open(sys.argv[1], "wb") as fixture:
            fixture.write(encrypt(SENTENCE_JSON.encode("utf-8"), SENTENCE_KEY, 0x3C, 1, 2))
