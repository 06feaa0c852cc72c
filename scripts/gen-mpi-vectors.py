#!/usr/bin/env python3
"""Writes the known answers of the multi-precision integer host test:
products and modular powers computed with Python's integers.

Operands come from the xorshift64 generator the test also runs, so only
the expected results are stored.  Run once; the output is committed:
    scripts/gen-mpi-vectors.py > tests/host/lib/mpi_vectors.h
"""

MASK = (1 << 64) - 1


class Xorshift:
    def __init__(self, seed):
        self.s = seed

    def next(self):
        x = self.s
        x ^= (x << 13) & MASK
        x ^= x >> 7
        x ^= (x << 17) & MASK
        self.s = x
        return x

    def number(self, nlimbs):
        """nlimbs limbs, least significant first, top limb non-zero."""
        v = 0
        for i in range(nlimbs):
            limb = self.next()
            if i == nlimbs - 1 and limb == 0:
                limb = 1
            v |= limb << (64 * i)
        return v


def hexstr(v, nbytes=None):
    if nbytes is None:
        nbytes = max(1, (v.bit_length() + 7) // 8)
    return v.to_bytes(nbytes, "big").hex()


# (usize, vsize, seed): balanced sizes across both sides of the Karatsuba
# threshold, odd sizes around it, and unbalanced products whose remainder
# pieces take each path.
PRODUCTS = [
    (1, 1, 1), (2, 2, 2), (3, 3, 3), (7, 7, 4), (15, 15, 5), (16, 16, 6), (17, 17, 7),
    (18, 18, 8), (31, 31, 9), (32, 32, 10), (33, 33, 11), (47, 47, 12), (64, 64, 13),
    (70, 70, 14), (40, 16, 15), (70, 17, 16), (70, 5, 17), (64, 33, 18), (55, 20, 19),
    (48, 16, 20), (69, 23, 21),
]

# (base bits, exponent bits, modulus bits, seed, base negative)
POWERS = [
    (512, 17, 512, 101, False), (512, 512, 512, 102, False), (1000, 1000, 1000, 103, False),
    (1024, 1024, 1024, 104, False), (2048, 2048, 2048, 105, False),
    (2047, 17, 2047, 106, False), (3072, 3072, 3072, 107, False),
    (4096, 4096, 4096, 108, False), (4096, 65, 1536, 109, False), (700, 3, 512, 110, True),
    (64, 1, 1024, 111, False),
]


def bits_number(rng, bits):
    n = rng.number((bits + 63) // 64)
    n &= (1 << bits) - 1
    return n | (1 << (bits - 1))


def main():
    print("/* Known answers for the multi-precision integer test, written by")
    print(" * scripts/gen-mpi-vectors.py; operands come from mpi_xorshift. */")
    print("#ifndef MPI_VECTORS_H")
    print("#define MPI_VECTORS_H")
    print()
    print("struct mpi_product_vec {")
    print("\tint usize, vsize;")
    print("\tunsigned long seed;")
    print("\tconst char *product; /* big-endian hexadecimal, (usize + vsize) * 8 bytes */")
    print("};")
    print()
    print("static const struct mpi_product_vec mpi_product_vecs[] = {")
    for usize, vsize, seed in PRODUCTS:
        rng = Xorshift(seed)
        u = rng.number(usize)
        v = rng.number(vsize)
        print(f'\t{{ {usize}, {vsize}, {seed}, "{hexstr(u * v, 8 * (usize + vsize))}" }},')
    print("};")
    print()
    print("struct mpi_power_vec {")
    print("\tint base_bits, exp_bits, mod_bits;")
    print("\tunsigned long seed;")
    print("\tbool negative_base;")
    print("\tconst char *result; /* big-endian hexadecimal */")
    print("};")
    print()
    print("static const struct mpi_power_vec mpi_power_vecs[] = {")
    for bb, eb, mb, seed, neg in POWERS:
        rng = Xorshift(seed)
        b = bits_number(rng, bb)
        e = bits_number(rng, eb)
        m = bits_number(rng, mb) | 1
        r = pow(-b if neg else b, e, m)
        print(f'\t{{ {bb}, {eb}, {mb}, {seed}, {"true" if neg else "false"}, "{hexstr(r)}" }},')
    print("};")
    print()
    print("#endif")


if __name__ == "__main__":
    main()
