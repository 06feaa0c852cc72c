/* Bit numbers, masks, population counts and the bit searches over maps of
 * any length (lib/find_bit.cc). */
#ifndef _TAREL_BITOPS_H
#define _TAREL_BITOPS_H

#include <asm/bitops.h>
#include <tarel/compiler.h>
#include <tarel/types.h>

#define BIT(nr) (1UL << (nr))
#define BIT_ULL(nr) (1ULL << (nr))
#define BITS_PER_TYPE(type) (sizeof(type) * 8)
#define BITS_TO_LONGS(nr) (((nr) + BITS_PER_LONG - 1) / BITS_PER_LONG)
#define BITS_TO_U32(nr) (((nr) + 31) / 32)

/* Bits l..h of a word, both included (h >= l). */
#define GENMASK(h, l) ((~0UL << (l)) & (~0UL >> (BITS_PER_LONG - 1 - (h))))
#define GENMASK_ULL(h, l) ((~0ULL << (l)) & (~0ULL >> (63 - (h))))

extern "C" {
unsigned int __sw_hweight16(unsigned int w);
unsigned int __sw_hweight8(unsigned int w);
}

/* Constant arguments fold at compile time; everything else goes through
 * the patched call site (see asm/bitops.h). */
#define __const_hweight8(w)                                                      \
	((unsigned int)((!!((w) & (1ULL << 0))) + (!!((w) & (1ULL << 1))) +     \
			(!!((w) & (1ULL << 2))) + (!!((w) & (1ULL << 3))) +     \
			(!!((w) & (1ULL << 4))) + (!!((w) & (1ULL << 5))) +     \
			(!!((w) & (1ULL << 6))) + (!!((w) & (1ULL << 7)))))
#define __const_hweight16(w) (__const_hweight8(w) + __const_hweight8((w) >> 8))
#define __const_hweight32(w) (__const_hweight16(w) + __const_hweight16((w) >> 16))
#define __const_hweight64(w) (__const_hweight32(w) + __const_hweight32((w) >> 32))

#define hweight8(w) (__builtin_constant_p(w) ? __const_hweight8(w) : __arch_hweight32((w) & 0xff))
#define hweight16(w) (__builtin_constant_p(w) ? __const_hweight16(w) : __arch_hweight32((w) & 0xffff))
#define hweight32(w) (__builtin_constant_p(w) ? __const_hweight32(w) : __arch_hweight32(w))
#define hweight64(w) (__builtin_constant_p(w) ? __const_hweight64(w) : __arch_hweight64(w))

static __always_inline unsigned long hweight_long(unsigned long w)
{
	return hweight64(w);
}

/* Index of the lowest set bit of a 64-bit value; word must not be 0. */
static __always_inline unsigned long __ffs64(u64 word)
{
	return __ffs((unsigned long)word);
}

/* One-based position of the highest set bit; 0 for 0. */
static __always_inline unsigned int fls_long(unsigned long l)
{
	return fls64(l);
}

/* Bit searches.  Every result is at most size, and size means "none". */
extern "C" {
unsigned long find_next_bit(const unsigned long *addr, unsigned long size,
			    unsigned long offset);
unsigned long find_next_zero_bit(const unsigned long *addr, unsigned long size,
				 unsigned long offset);
unsigned long find_next_and_bit(const unsigned long *addr1, const unsigned long *addr2,
				unsigned long size, unsigned long offset);
unsigned long find_first_bit(const unsigned long *addr, unsigned long size);
unsigned long find_first_zero_bit(const unsigned long *addr, unsigned long size);
unsigned long find_last_bit(const unsigned long *addr, unsigned long size);
}

#define for_each_set_bit(bit, addr, size)                                        \
	for ((bit) = find_first_bit((addr), (size)); (bit) < (size);             \
	     (bit) = find_next_bit((addr), (size), (bit) + 1))

/* Same, starting at bit (which the caller sets). */
#define for_each_set_bit_from(bit, addr, size)                                   \
	for ((bit) = find_next_bit((addr), (size), (bit)); (bit) < (size);       \
	     (bit) = find_next_bit((addr), (size), (bit) + 1))

#define for_each_clear_bit(bit, addr, size)                                      \
	for ((bit) = find_first_zero_bit((addr), (size)); (bit) < (size);        \
	     (bit) = find_next_zero_bit((addr), (size), (bit) + 1))

#endif
