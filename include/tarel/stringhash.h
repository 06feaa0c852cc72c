/* Hashing of path components, eight bytes at a time.
 *
 * A name is read a word at a time (little-endian, unaligned); the word
 * holding the end of the name may extend up to seven bytes past it.  Such
 * a read never crosses into the next page: near a page end the bytes
 * beyond the boundary read as zeroes, so a name that ends just before an
 * unmapped page hashes like any other.  The salt (the parent dentry's
 * address) spreads equal names of different directories.
 *
 * hash_len packs a length in the high 32 bits and a hash in the low 32. */
#ifndef _TAREL_STRINGHASH_H
#define _TAREL_STRINGHASH_H

#include <tarel/compiler.h>
#include <tarel/types.h>

#define HASH_MIX_GOLDEN 0x61c8864680b583ebULL
#define WORD_ONES 0x0101010101010101ULL
#define WORD_HIGHS 0x8080808080808080ULL
#define WORD_SLASHES 0x2f2f2f2f2f2f2f2fULL

#define hashlen_hash(hashlen) ((u32)(hashlen))
#define hashlen_len(hashlen) ((u32)((hashlen) >> 32))
#define hashlen_create(hash, len) ((u64)(len) << 32 | (u32)(hash))

/* One word from p; the bytes past the end of p's page read as zero.
 * Loads stay within the page of their first byte, so they cannot fault
 * when that byte is mapped. */
__attribute__((no_sanitize("address"))) static inline unsigned long
load_unaligned_zeropad(const void *p)
{
	unsigned long addr = (unsigned long)p;
	unsigned long in_page = 4096 - (addr & 4095);
	unsigned long v = 0;

	if (likely(in_page >= 8)) {
		__builtin_memcpy(&v, p, 8);
		return v;
	}
	for (unsigned long i = 0; i < in_page; i++)
		v |= (unsigned long)((const volatile unsigned char *)p)[i] << (8 * i);
	return v;
}

/* High bit of each zero byte of a (the classic has-zero test). */
static inline unsigned long word_zero_bytes(unsigned long a)
{
	return (a - WORD_ONES) & ~a & WORD_HIGHS;
}

/* Mask of the bytes before the first marked byte of bits. */
static inline unsigned long word_bytes_before(unsigned long bits)
{
	bits = (bits - 1) & ~bits;
	return bits >> 7;
}

/* Number of whole bytes in a byte mask made by word_bytes_before. */
static inline unsigned long word_mask_count(unsigned long mask)
{
	return (unsigned long)(mask * 0x0001020304050608ULL) >> 56;
}

static inline unsigned long rol64_(unsigned long w, unsigned int s)
{
	return (w << s) | (w >> (64 - s));
}

#define HASH_MIX(x, y, a)                                                        \
	(x ^= (a), y ^= x, x = rol64_(x, 12), x += y, y = rol64_(y, 45), y *= 9)

static inline u32 hash_fold(unsigned long x, unsigned long y)
{
	y ^= x * HASH_MIX_GOLDEN;
	y *= HASH_MIX_GOLDEN;
	return (u32)(y >> 32);
}

/* The hash of len bytes of name. */
static inline unsigned int __full_name_hash(const void *salt, const char *name, unsigned int len)
{
	unsigned long a, x = 0, y = (unsigned long)salt;

	for (;;) {
		if (!len)
			goto done;
		a = load_unaligned_zeropad(name);
		if (len < sizeof(unsigned long))
			break;
		HASH_MIX(x, y, a);
		name += sizeof(unsigned long);
		len -= sizeof(unsigned long);
	}
	x ^= a & ((1UL << (8 * len)) - 1);
done:
	return hash_fold(x, y);
}

/* Hash and length of the component at name, ended by a zero byte or "/". */
static inline u64 __hash_name(const void *salt, const char *name)
{
	unsigned long a = 0, b, x = 0, y = (unsigned long)salt;
	unsigned long adata, bdata, mask, len;

	len = 0;
	goto inside;
	do {
		HASH_MIX(x, y, a);
		len += sizeof(unsigned long);
inside:
		a = load_unaligned_zeropad(name + len);
		b = a ^ WORD_SLASHES;
		adata = word_zero_bytes(a);
		bdata = word_zero_bytes(b);
	} while (!(adata | bdata));

	mask = word_bytes_before(adata | bdata);
	x ^= a & mask;
	len += word_mask_count(mask);
	return hashlen_create(hash_fold(x, y), len);
}

/* Hash and length of a NUL-terminated string. */
static inline u64 __hashlen_string(const void *salt, const char *name)
{
	unsigned long a = 0, x = 0, y = (unsigned long)salt;
	unsigned long adata, mask, len;

	len = 0;
	goto inside;
	do {
		HASH_MIX(x, y, a);
		len += sizeof(unsigned long);
inside:
		a = load_unaligned_zeropad(name + len);
		adata = word_zero_bytes(a);
	} while (!adata);

	mask = word_bytes_before(adata);
	x ^= a & mask;
	len += word_mask_count(mask);
	return hashlen_create(hash_fold(x, y), len);
}

/* Whether count bytes at cs (a dentry's name: word-aligned storage padded
 * to whole words) differ from those at ct, compared a word at a time with
 * the last partial word masked. */
static inline int dentry_string_cmp(const unsigned char *cs, const unsigned char *ct,
				    unsigned tcount)
{
	unsigned long a, b, mask;

	if (!tcount)
		return 0;
	for (;;) {
		__builtin_memcpy(&a, cs, sizeof(a));
		b = load_unaligned_zeropad(ct);
		if (tcount < sizeof(unsigned long))
			break;
		if (unlikely(a != b))
			return 1;
		cs += sizeof(unsigned long);
		ct += sizeof(unsigned long);
		tcount -= sizeof(unsigned long);
		if (!tcount)
			return 0;
	}
	mask = ~(~0ul << tcount * 8);
	return unlikely(!!((a ^ b) & mask));
}

extern "C" {
unsigned int full_name_hash(const void *salt, const char *name, unsigned int len);
u64 hashlen_string(const void *salt, const char *name);
u64 hash_name(const void *salt, const char *name);
}

#endif
