#!/usr/bin/env python3
"""Writes the public-key known answers: RSA keys in PKCS #1 DER with
their raw encryptions, a PKCS #1 v1.5 SHA-256 signature, and
Diffie-Hellman exchanges over two groups, all computed with Python's
integers from primes drawn from a seeded generator (the same output on
every run).

    scripts/gen-pk-vectors.py testmgr > crypto/testmgr_pk_vectors.h
    scripts/gen-pk-vectors.py ktest > crypto/pk_ktest_keys.h
"""
import hashlib
import random
import struct
import sys

SMALL_PRIMES = [p for p in range(3, 2000) if all(p % d for d in range(2, int(p ** 0.5) + 1))]


def is_probable_prime(n, rng):
    if n < 2:
        return False
    for p in SMALL_PRIMES:
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d % 2 == 0:
        d //= 2
        s += 1
    for _ in range(32):
        a = rng.randrange(2, n - 1)
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


def random_prime(bits, rng):
    while True:
        n = rng.getrandbits(bits) | (3 << (bits - 2)) | 1
        if is_probable_prime(n, rng):
            return n


def der_len(n):
    if n < 0x80:
        return bytes([n])
    if n < 0x100:
        return bytes([0x81, n])
    return bytes([0x82, n >> 8, n & 0xFF])


def der_int(v):
    b = v.to_bytes(max(1, (v.bit_length() + 7) // 8), "big")
    if b[0] & 0x80:
        b = b"\0" + b
    return b"\x02" + der_len(len(b)) + b


def der_seq(*items):
    body = b"".join(items)
    return b"\x30" + der_len(len(body)) + body


def rsa_key(bits, rng, e=65537, exact_bits=True):
    while True:
        p = random_prime(bits // 2, rng)
        q = random_prime(bits - bits // 2, rng)
        n = p * q
        phi = (p - 1) * (q - 1)
        if p != q and phi % e and (not exact_bits or n.bit_length() == bits):
            break
    d = pow(e, -1, phi)
    return dict(n=n, e=e, d=d, p=p, q=q, dp=d % (p - 1), dq=d % (q - 1), qinv=pow(q, -1, p))


def pub_der(k):
    return der_seq(der_int(k["n"]), der_int(k["e"]))


def priv_der(k):
    return der_seq(der_int(0), *(der_int(k[x]) for x in ("n", "e", "d", "p", "q", "dp", "dq", "qinv")))


def size_bytes(n):
    """The bytes the kernel writes a result modulo n in: whole 64-bit limbs."""
    return (n.bit_length() + 63) // 64 * 8


def c_bytes(name, data, indent=""):
    lines = [f"{indent}static const unsigned char {name}[] = {{"]
    for i in range(0, len(data), 12):
        lines.append(indent + "\t" + " ".join(f"0x{b:02x}," for b in data[i:i + 12]))
    lines.append(indent + "};")
    return "\n".join(lines)


SHA256_PREFIX = bytes.fromhex("3031300d060960864801650304020105000420")


def dh_group(pbits, with_q, rng):
    """(p, q, g): with q, a 256-bit prime order of g; without, g = 2."""
    if not with_q:
        return random_prime(pbits, rng), 0, 2
    q = random_prime(256, rng)
    while True:
        kk = rng.getrandbits(pbits - 256) | (1 << (pbits - 257))
        kk &= ~1
        p = kk * q + 1
        if p.bit_length() == pbits and is_probable_prime(p, rng):
            break
    while True:
        g = pow(rng.randrange(2, p - 1), (p - 1) // q, p)
        if g > 1:
            return p, q, g


def testmgr():
    rng = random.Random(20261218)
    out = ["/* Public-key known answers for the self-tests, written by",
           " * scripts/gen-pk-vectors.py (Python's integers, seeded primes). */", ""]
    msg = b"Tarel public-key self-test message"
    rsa_rows = []
    # Private keys stay small: every boot runs these.
    for idx, (bits, public) in enumerate([(512, False), (1024, False), (2048, True),
                                          (3072, True), (4096, True)]):
        k = rsa_key(bits, rng)
        key = pub_der(k) if public else priv_der(k)
        m = msg[: 8 + idx * 5]
        c = pow(int.from_bytes(m, "big"), k["e"], k["n"]).to_bytes(size_bytes(k["n"]), "big")
        out.append(c_bytes(f"rsa_tv{idx}_key", key))
        out.append(c_bytes(f"rsa_tv{idx}_m", m))
        out.append(c_bytes(f"rsa_tv{idx}_c", c))
        out.append("")
        rsa_rows.append((idx, public))
    out.append("static const struct akcipher_testvec rsa_tv_template[] = {")
    for idx, public in rsa_rows:
        out.append(f"\t{{ .key = rsa_tv{idx}_key, .m = rsa_tv{idx}_m, .c = rsa_tv{idx}_c,")
        out.append(f"\t  .key_len = sizeof(rsa_tv{idx}_key), .m_size = sizeof(rsa_tv{idx}_m),")
        out.append(f"\t  .c_size = sizeof(rsa_tv{idx}_c), .public_key_vec = {'true' if public else 'false'} }},")
    out.append("};")
    out.append("")

    # A SHA-256 signature with EMSA-PKCS1-v1_5 padding.
    k = rsa_key(1024, rng)
    digest = hashlib.sha256(msg).digest()
    t = SHA256_PREFIX + digest
    ksize = size_bytes(k["n"])
    block = b"\x00\x01" + b"\xff" * (ksize - len(t) - 3) + b"\x00" + t
    sig = pow(int.from_bytes(block, "big"), k["d"], k["n"]).to_bytes(ksize, "big")
    out.append(c_bytes("pkcs1pad_sha256_key", priv_der(k)))
    out.append(c_bytes("pkcs1pad_sha256_m", digest))
    out.append(c_bytes("pkcs1pad_sha256_c", sig))
    out.append("")
    out.append("static const struct akcipher_testvec pkcs1pad_rsa_tv_template[] = {")
    out.append("\t{ .key = pkcs1pad_sha256_key, .m = pkcs1pad_sha256_m, .c = pkcs1pad_sha256_c,")
    out.append("\t  .key_len = sizeof(pkcs1pad_sha256_key), .m_size = sizeof(pkcs1pad_sha256_m),")
    out.append("\t  .c_size = sizeof(pkcs1pad_sha256_c), .public_key_vec = false,")
    out.append("\t  .siggen_sigver_test = true },")
    out.append("};")
    out.append("")

    # Diffie-Hellman: a 2048-bit group with a 256-bit subgroup order, and
    # a 1536-bit group with generator 2 and no order.
    dh_rows = []
    for idx, (pbits, with_q) in enumerate([(2048, True), (1536, False)]):
        p, q, g = dh_group(pbits, with_q, rng)
        if with_q:
            xa, xb = rng.randrange(2, q), rng.randrange(2, q)
        else:
            xa, xb = rng.getrandbits(256), rng.getrandbits(256)
        psize = pbits // 8

        def pack(x):
            key = x.to_bytes((x.bit_length() + 7) // 8, "big")
            pb = p.to_bytes(psize, "big")
            qb = q.to_bytes(32, "big") if q else b""
            gb = g.to_bytes((g.bit_length() + 7) // 8, "big")
            body = key + pb + qb + gb
            return struct.pack("<HHIIII", 1, 20 + len(body), len(key), len(pb), len(qb), len(gb)) + body

        ya, yb = pow(g, xa, p), pow(g, xb, p)
        ss = pow(yb, xa, p)
        assert ss == pow(ya, xb, p)
        out.append(c_bytes(f"dh_tv{idx}_secret", pack(xa)))
        out.append(c_bytes(f"dh_tv{idx}_b_secret", pack(xb)))
        out.append(c_bytes(f"dh_tv{idx}_b_public", yb.to_bytes(psize, "big")))
        out.append(c_bytes(f"dh_tv{idx}_a_public", ya.to_bytes(psize, "big")))
        out.append(c_bytes(f"dh_tv{idx}_ss", ss.to_bytes(psize, "big")))
        out.append("")
        dh_rows.append(idx)
    out.append("static const struct kpp_testvec dh_tv_template[] = {")
    for idx in dh_rows:
        out.append(f"\t{{ .secret = dh_tv{idx}_secret, .b_secret = dh_tv{idx}_b_secret,")
        out.append(f"\t  .b_public = dh_tv{idx}_b_public, .expected_a_public = dh_tv{idx}_a_public,")
        out.append(f"\t  .expected_ss = dh_tv{idx}_ss, .secret_size = sizeof(dh_tv{idx}_secret),")
        out.append(f"\t  .b_secret_size = sizeof(dh_tv{idx}_b_secret),")
        out.append(f"\t  .b_public_size = sizeof(dh_tv{idx}_b_public),")
        out.append(f"\t  .expected_a_public_size = sizeof(dh_tv{idx}_a_public),")
        out.append(f"\t  .expected_ss_size = sizeof(dh_tv{idx}_ss) }},")
    out.append("};")
    print("\n".join(out))


def ktest():
    rng = random.Random(74)
    out = ["/* Keys for the public-key suite, written by scripts/gen-pk-vectors.py:",
           " * PKCS #1 DER, from seeded primes. */", ""]
    for bits in (1024, 2048, 4096):
        k = rsa_key(bits, rng)
        out.append(c_bytes(f"pk_rsa{bits}_priv", priv_der(k)))
        out.append(c_bytes(f"pk_rsa{bits}_pub", pub_der(k)))
        out.append(c_bytes(f"pk_rsa{bits}_n", k["n"].to_bytes(bits // 8, "big")))
        out.append("")
    # A 2047-bit modulus (still 32 limbs) and a 2112-bit one (33 limbs).
    k = rsa_key(2047, rng)
    out.append(c_bytes("pk_rsa2047_pub", pub_der(k)))
    out.append(c_bytes("pk_rsa2047_priv", priv_der(k)))
    k2 = rsa_key(2112, rng)
    out.append(c_bytes("pk_rsa2112_pub", pub_der(k2)))
    # An exponent longer than the modulus.
    out.append(c_bytes("pk_rsa_long_e_pub", der_seq(der_int(k["n"]), der_int(k["n"] << 8 | 3))))
    out.append("")
    # Diffie-Hellman groups: 2048 bits with a 256-bit subgroup order, and
    # 1536 bits with generator 2 and no order.
    p, q, g = dh_group(2048, True, rng)
    out.append(c_bytes("pk_dh2048_p", p.to_bytes(256, "big")))
    out.append(c_bytes("pk_dh2048_q", q.to_bytes(32, "big")))
    out.append(c_bytes("pk_dh2048_g", g.to_bytes(256, "big")))
    p, _, _ = dh_group(1536, False, rng)
    out.append(c_bytes("pk_dh1536_p", p.to_bytes(192, "big")))
    print("\n".join(out))


if __name__ == "__main__":
    {"testmgr": testmgr, "ktest": ktest}[sys.argv[1]]()
