#!/usr/bin/env python3
"""Print the expected digests of the BLAKE2s start-up self-test
(lib/crypto/blake2s-selftest.cc) from the host's reference BLAKE2s.

Case i (0 to 255) hashes the first i bytes of the input 0, 1, ..., 255 into
a digest of 1 + i % 32 bytes, keyed with the last (13 * i) % 33 bytes of the
test key (none when that is 0).  The test key starts with 0x07, 0x0d and each
further byte is the sum of the two before it, modulo 256.  Entries are padded
with zeros to 32 bytes."""
import hashlib


def test_key():
    key = [0x07, 0x0d]
    while len(key) < 32:
        key.append((key[-1] + key[-2]) & 0xff)
    return bytes(key)


def main():
    key = test_key()
    data = bytes(range(256))
    for i in range(256):
        outlen = 1 + i % 32
        keylen = (13 * i) % 33
        digest = hashlib.blake2s(data[:i], key=key[32 - keylen:] if keylen else b"",
                                 digest_size=outlen).digest().ljust(32, b"\0")
        print("\t{ %s,\n\t  %s }," % (", ".join("0x%02x" % b for b in digest[:16]),
                                       ", ".join("0x%02x" % b for b in digest[16:])))


if __name__ == "__main__":
    main()
