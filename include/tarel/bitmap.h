/* Bitmaps: sets of small integers as arrays of unsigned long.
 *
 * A map of nbits bits is BITS_TO_LONGS(nbits) words; its length is never
 * stored in it.  The bits of the last word at and above nbits (the tail)
 * are not part of the set.  Readers never let the tail change a result.
 * Writers differ, and callers rely on it:
 *   - and / andnot clear the tail of the result;
 *   - complement / or / xor work on whole words and leave whatever the word
 *     operation gives in the tail;
 *   - shift right ignores the source's tail; shift left leaves bits pushed
 *     past nbits in the last word.
 * The inline single-word forms used for short maps of constant length
 * follow the same rules, so both paths give identical words. */
#ifndef _TAREL_BITMAP_H
#define _TAREL_BITMAP_H

#include <tarel/bitops.h>
#include <tarel/compiler.h>
#include <tarel/types.h>

#define DECLARE_BITMAP(name, bits) unsigned long name[BITS_TO_LONGS(bits)]

/* Ones at and above bit (start mod 64). */
#define BITMAP_FIRST_WORD_MASK(start) (~0UL << ((start) & (BITS_PER_LONG - 1)))
/* Ones below bit (nbits mod 64), or all ones when nbits is a multiple of 64. */
#define BITMAP_LAST_WORD_MASK(nbits) (~0UL >> (-(nbits) & (BITS_PER_LONG - 1)))

#define small_const_nbits(nbits)                                                 \
	(__builtin_constant_p(nbits) && (nbits) <= BITS_PER_LONG && (nbits) > 0)

extern "C" {
int __bitmap_equal(const unsigned long *bitmap1, const unsigned long *bitmap2,
		   unsigned int bits);
void __bitmap_complement(unsigned long *dst, const unsigned long *src, unsigned int bits);
void __bitmap_shift_right(unsigned long *dst, const unsigned long *src,
			  unsigned int shift, unsigned int nbits);
void __bitmap_shift_left(unsigned long *dst, const unsigned long *src,
			 unsigned int shift, unsigned int nbits);
int __bitmap_and(unsigned long *dst, const unsigned long *bitmap1,
		 const unsigned long *bitmap2, unsigned int bits);
void __bitmap_or(unsigned long *dst, const unsigned long *bitmap1,
		 const unsigned long *bitmap2, unsigned int bits);
void __bitmap_xor(unsigned long *dst, const unsigned long *bitmap1,
		  const unsigned long *bitmap2, unsigned int bits);
int __bitmap_andnot(unsigned long *dst, const unsigned long *bitmap1,
		    const unsigned long *bitmap2, unsigned int bits);
int __bitmap_intersects(const unsigned long *bitmap1, const unsigned long *bitmap2,
			unsigned int bits);
int __bitmap_subset(const unsigned long *bitmap1, const unsigned long *bitmap2,
		    unsigned int bits);
int __bitmap_weight(const unsigned long *bitmap, unsigned int bits);
void __bitmap_set(unsigned long *map, unsigned int start, unsigned int len);
void __bitmap_clear(unsigned long *map, unsigned int start, unsigned int len);

/* Lowest index >= start of a run of nr clear bits with index + align_offset
 * a multiple of align_mask + 1; a value greater than size when none fits. */
unsigned long bitmap_find_next_zero_area_off(unsigned long *map, unsigned long size,
					     unsigned long start, unsigned int nr,
					     unsigned long align_mask,
					     unsigned long align_offset);

/* Aligned blocks of 2^order bits. */
[[nodiscard]] int bitmap_find_free_region(unsigned long *bitmap, unsigned int bits, int order);
void bitmap_release_region(unsigned long *bitmap, unsigned int pos, int order);
[[nodiscard]] int bitmap_allocate_region(unsigned long *bitmap, unsigned int pos, int order);

int bitmap_pos_to_ord(const unsigned long *buf, unsigned int pos, unsigned int nbits);
unsigned int bitmap_ord_to_pos(const unsigned long *buf, unsigned int ord, unsigned int nbits);
void bitmap_remap(unsigned long *dst, const unsigned long *src, const unsigned long *old,
		  const unsigned long *newmap, unsigned int nbits);
int bitmap_bitremap(int oldbit, const unsigned long *old, const unsigned long *newmap,
		    int bits);
void bitmap_onto(unsigned long *dst, const unsigned long *orig,
		 const unsigned long *relmap, unsigned int bits);
void bitmap_fold(unsigned long *dst, const unsigned long *orig, unsigned int sz,
		 unsigned int nbits);

void bitmap_from_arr32(unsigned long *bitmap, const u32 *buf, unsigned int nbits);
void bitmap_to_arr32(u32 *buf, const unsigned long *bitmap, unsigned int nbits);
size_t memweight(const void *ptr, size_t bytes);

unsigned long *bitmap_alloc(unsigned int nbits, gfp_t flags);
unsigned long *bitmap_zalloc(unsigned int nbits, gfp_t flags);
void bitmap_free(const unsigned long *bitmap);

/* Text forms: "80,00000001" (32-bit hexadecimal chunks, most significant
 * first) and "0-3,8,10-11" (decimal list; also "first-last:used/group"). */
[[nodiscard]] int __bitmap_parse(const char *buf, unsigned int buflen, int is_user,
				 unsigned long *maskp, int nmaskbits);
[[nodiscard]] int bitmap_parse_user(const char __user *ubuf, unsigned int ulen,
				    unsigned long *maskp, int nmaskbits);
[[nodiscard]] int bitmap_parselist(const char *bp, unsigned long *maskp, int nmaskbits);
[[nodiscard]] int bitmap_parselist_user(const char __user *ubuf, unsigned int ulen,
					unsigned long *maskp, int nmaskbits);
int bitmap_print_to_pagebuf(bool list, char *buf, const unsigned long *maskp,
			    int nmaskbits);
}

[[nodiscard]] static inline int bitmap_parse(const char *buf, unsigned int buflen,
					     unsigned long *maskp, int nmaskbits)
{
	return __bitmap_parse(buf, buflen, 0, maskp, nmaskbits);
}

static inline unsigned long bitmap_find_next_zero_area(unsigned long *map, unsigned long size,
							unsigned long start, unsigned int nr,
							unsigned long align_mask)
{
	return bitmap_find_next_zero_area_off(map, size, start, nr, align_mask, 0);
}

static __always_inline void bitmap_zero(unsigned long *dst, unsigned int nbits)
{
	__builtin_memset(dst, 0, BITS_TO_LONGS(nbits) * sizeof(unsigned long));
}

/* Sets bits 0..nbits-1 and clears the tail. */
static __always_inline void bitmap_fill(unsigned long *dst, unsigned int nbits)
{
	unsigned int nlongs = BITS_TO_LONGS(nbits);

	if (!nlongs)
		return;
	__builtin_memset(dst, 0xff, (nlongs - 1) * sizeof(unsigned long));
	dst[nlongs - 1] = BITMAP_LAST_WORD_MASK(nbits);
}

static __always_inline void bitmap_copy(unsigned long *dst, const unsigned long *src,
					unsigned int nbits)
{
	__builtin_memcpy(dst, src, BITS_TO_LONGS(nbits) * sizeof(unsigned long));
}

static __always_inline int bitmap_and(unsigned long *dst, const unsigned long *src1,
				      const unsigned long *src2, unsigned int nbits)
{
	if (small_const_nbits(nbits))
		return (*dst = *src1 & *src2 & BITMAP_LAST_WORD_MASK(nbits)) != 0;
	return __bitmap_and(dst, src1, src2, nbits);
}

static __always_inline void bitmap_or(unsigned long *dst, const unsigned long *src1,
				      const unsigned long *src2, unsigned int nbits)
{
	if (small_const_nbits(nbits))
		*dst = *src1 | *src2;
	else
		__bitmap_or(dst, src1, src2, nbits);
}

static __always_inline void bitmap_xor(unsigned long *dst, const unsigned long *src1,
				       const unsigned long *src2, unsigned int nbits)
{
	if (small_const_nbits(nbits))
		*dst = *src1 ^ *src2;
	else
		__bitmap_xor(dst, src1, src2, nbits);
}

static __always_inline int bitmap_andnot(unsigned long *dst, const unsigned long *src1,
					 const unsigned long *src2, unsigned int nbits)
{
	if (small_const_nbits(nbits))
		return (*dst = *src1 & ~(*src2) & BITMAP_LAST_WORD_MASK(nbits)) != 0;
	return __bitmap_andnot(dst, src1, src2, nbits);
}

static __always_inline void bitmap_complement(unsigned long *dst, const unsigned long *src,
					      unsigned int nbits)
{
	if (small_const_nbits(nbits))
		*dst = ~(*src);
	else
		__bitmap_complement(dst, src, nbits);
}

static __always_inline int bitmap_equal(const unsigned long *src1, const unsigned long *src2,
					unsigned int nbits)
{
	if (small_const_nbits(nbits))
		return !((*src1 ^ *src2) & BITMAP_LAST_WORD_MASK(nbits));
	return __bitmap_equal(src1, src2, nbits);
}

static __always_inline int bitmap_intersects(const unsigned long *src1,
					     const unsigned long *src2, unsigned int nbits)
{
	if (small_const_nbits(nbits))
		return ((*src1 & *src2) & BITMAP_LAST_WORD_MASK(nbits)) != 0;
	return __bitmap_intersects(src1, src2, nbits);
}

static __always_inline int bitmap_subset(const unsigned long *src1, const unsigned long *src2,
					 unsigned int nbits)
{
	if (small_const_nbits(nbits))
		return !((*src1 & ~(*src2)) & BITMAP_LAST_WORD_MASK(nbits));
	return __bitmap_subset(src1, src2, nbits);
}

static __always_inline bool bitmap_empty(const unsigned long *src, unsigned int nbits)
{
	if (small_const_nbits(nbits))
		return !(*src & BITMAP_LAST_WORD_MASK(nbits));
	return find_first_bit(src, nbits) >= nbits;
}

static __always_inline bool bitmap_full(const unsigned long *src, unsigned int nbits)
{
	if (small_const_nbits(nbits))
		return !(~(*src) & BITMAP_LAST_WORD_MASK(nbits));
	return find_first_zero_bit(src, nbits) >= nbits;
}

static __always_inline int bitmap_weight(const unsigned long *src, unsigned int nbits)
{
	if (small_const_nbits(nbits))
		return hweight_long(*src & BITMAP_LAST_WORD_MASK(nbits));
	return __bitmap_weight(src, nbits);
}

static __always_inline void bitmap_set(unsigned long *map, unsigned int start,
				       unsigned int nbits)
{
	__bitmap_set(map, start, nbits);
}

static __always_inline void bitmap_clear(unsigned long *map, unsigned int start,
					 unsigned int nbits)
{
	__bitmap_clear(map, start, nbits);
}

static __always_inline void bitmap_shift_right(unsigned long *dst, const unsigned long *src,
					       unsigned int shift, unsigned int nbits)
{
	if (small_const_nbits(nbits))
		*dst = shift < BITS_PER_LONG ? (*src & BITMAP_LAST_WORD_MASK(nbits)) >> shift : 0;
	else
		__bitmap_shift_right(dst, src, shift, nbits);
}

static __always_inline void bitmap_shift_left(unsigned long *dst, const unsigned long *src,
					      unsigned int shift, unsigned int nbits)
{
	if (small_const_nbits(nbits))
		*dst = shift < BITS_PER_LONG ? *src << shift : 0;
	else
		__bitmap_shift_left(dst, src, shift, nbits);
}

#endif
