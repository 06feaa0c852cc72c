/* Out-of-line bitmap operations on maps of any length: whole-map logic,
 * range set and clear, aligned regions, ordinal remapping, 32-bit array
 * conversion and allocation.  The text forms are in bitmap_str.cc.
 *
 * All loops go a 64-bit word at a time.  See tarel/bitmap.h for which
 * writers clear the tail of the last word and which leave it alone. */
#include <tarel/bitmap.h>
#include <tarel/bitops.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/kernel.h>
#include <tarel/slab.h>

extern "C" int __bitmap_equal(const unsigned long *bitmap1, const unsigned long *bitmap2,
			      unsigned int bits)
{
	unsigned int k, lim = bits / BITS_PER_LONG;

	for (k = 0; k < lim; ++k)
		if (bitmap1[k] != bitmap2[k])
			return 0;

	if (bits % BITS_PER_LONG)
		if ((bitmap1[k] ^ bitmap2[k]) & BITMAP_LAST_WORD_MASK(bits))
			return 0;

	return 1;
}
EXPORT_SYMBOL(__bitmap_equal);

extern "C" void __bitmap_complement(unsigned long *dst, const unsigned long *src,
				    unsigned int bits)
{
	unsigned int k, lim = BITS_TO_LONGS(bits);

	for (k = 0; k < lim; ++k)
		dst[k] = ~src[k];
}
EXPORT_SYMBOL(__bitmap_complement);

/* Words at or past lim do not exist; a shift of the whole map or more
 * leaves only zeroes, and never touches memory past the map. */
extern "C" void __bitmap_shift_right(unsigned long *dst, const unsigned long *src,
				     unsigned int shift, unsigned int nbits)
{
	unsigned int k, lim = BITS_TO_LONGS(nbits);
	unsigned int off = shift / BITS_PER_LONG, rem = shift % BITS_PER_LONG;
	unsigned long mask = BITMAP_LAST_WORD_MASK(nbits);

	if (off > lim)
		off = lim;

	/* Upwards: word k reads words off+k and off+k+1, which are never
	 * below k, so dst may be src. */
	for (k = 0; off + k < lim; ++k) {
		unsigned long upper, lower;

		if (!rem || off + k + 1 >= lim) {
			upper = 0;
		} else {
			upper = src[off + k + 1];
			if (off + k + 1 == lim - 1)
				upper &= mask;
			upper <<= (BITS_PER_LONG - rem);
		}
		lower = src[off + k];
		if (off + k == lim - 1)
			lower &= mask;
		lower >>= rem;
		dst[k] = lower | upper;
	}
	for (k = lim - off; k < lim; ++k)
		dst[k] = 0;
}
EXPORT_SYMBOL(__bitmap_shift_right);

extern "C" void __bitmap_shift_left(unsigned long *dst, const unsigned long *src,
				    unsigned int shift, unsigned int nbits)
{
	unsigned int k, lim = BITS_TO_LONGS(nbits);
	unsigned int off = shift / BITS_PER_LONG, rem = shift % BITS_PER_LONG;

	if (off > lim)
		off = lim;

	/* Downwards: word k+off reads words k and k-1, which are never above
	 * it, so dst may be src. */
	for (k = lim - off; k-- > 0;) {
		unsigned long upper, lower;

		if (rem && k > 0)
			lower = src[k - 1] >> (BITS_PER_LONG - rem);
		else
			lower = 0;
		upper = src[k] << rem;
		dst[k + off] = lower | upper;
	}
	for (k = 0; k < off; ++k)
		dst[k] = 0;
}
EXPORT_SYMBOL(__bitmap_shift_left);

extern "C" int __bitmap_and(unsigned long *dst, const unsigned long *bitmap1,
			    const unsigned long *bitmap2, unsigned int bits)
{
	unsigned int k, lim = bits / BITS_PER_LONG;
	unsigned long result = 0;

	for (k = 0; k < lim; k++)
		result |= (dst[k] = bitmap1[k] & bitmap2[k]);
	if (bits % BITS_PER_LONG)
		result |= (dst[k] = bitmap1[k] & bitmap2[k] & BITMAP_LAST_WORD_MASK(bits));
	return result != 0;
}
EXPORT_SYMBOL(__bitmap_and);

extern "C" void __bitmap_or(unsigned long *dst, const unsigned long *bitmap1,
			    const unsigned long *bitmap2, unsigned int bits)
{
	unsigned int k, nr = BITS_TO_LONGS(bits);

	for (k = 0; k < nr; k++)
		dst[k] = bitmap1[k] | bitmap2[k];
}
EXPORT_SYMBOL(__bitmap_or);

extern "C" void __bitmap_xor(unsigned long *dst, const unsigned long *bitmap1,
			     const unsigned long *bitmap2, unsigned int bits)
{
	unsigned int k, nr = BITS_TO_LONGS(bits);

	for (k = 0; k < nr; k++)
		dst[k] = bitmap1[k] ^ bitmap2[k];
}
EXPORT_SYMBOL(__bitmap_xor);

extern "C" int __bitmap_andnot(unsigned long *dst, const unsigned long *bitmap1,
			       const unsigned long *bitmap2, unsigned int bits)
{
	unsigned int k, lim = bits / BITS_PER_LONG;
	unsigned long result = 0;

	for (k = 0; k < lim; k++)
		result |= (dst[k] = bitmap1[k] & ~bitmap2[k]);
	if (bits % BITS_PER_LONG)
		result |= (dst[k] = bitmap1[k] & ~bitmap2[k] & BITMAP_LAST_WORD_MASK(bits));
	return result != 0;
}
EXPORT_SYMBOL(__bitmap_andnot);

extern "C" int __bitmap_intersects(const unsigned long *bitmap1, const unsigned long *bitmap2,
				   unsigned int bits)
{
	unsigned int k, lim = bits / BITS_PER_LONG;

	for (k = 0; k < lim; ++k)
		if (bitmap1[k] & bitmap2[k])
			return 1;

	if (bits % BITS_PER_LONG)
		if ((bitmap1[k] & bitmap2[k]) & BITMAP_LAST_WORD_MASK(bits))
			return 1;
	return 0;
}
EXPORT_SYMBOL(__bitmap_intersects);

extern "C" int __bitmap_subset(const unsigned long *bitmap1, const unsigned long *bitmap2,
			       unsigned int bits)
{
	unsigned int k, lim = bits / BITS_PER_LONG;

	for (k = 0; k < lim; ++k)
		if (bitmap1[k] & ~bitmap2[k])
			return 0;

	if (bits % BITS_PER_LONG)
		if ((bitmap1[k] & ~bitmap2[k]) & BITMAP_LAST_WORD_MASK(bits))
			return 0;
	return 1;
}
EXPORT_SYMBOL(__bitmap_subset);

extern "C" int __bitmap_weight(const unsigned long *bitmap, unsigned int bits)
{
	unsigned int k, lim = bits / BITS_PER_LONG;
	int w = 0;

	for (k = 0; k < lim; k++)
		w += hweight_long(bitmap[k]);

	if (bits % BITS_PER_LONG)
		w += hweight_long(bitmap[k] & BITMAP_LAST_WORD_MASK(bits));

	return w;
}
EXPORT_SYMBOL(__bitmap_weight);

extern "C" void __bitmap_set(unsigned long *map, unsigned int start, unsigned int len)
{
	unsigned long *p = map + BIT_WORD(start);
	const unsigned int size = start + len;
	unsigned int bits_to_set = BITS_PER_LONG - (start % BITS_PER_LONG);
	unsigned long mask_to_set = BITMAP_FIRST_WORD_MASK(start);

	while (len >= bits_to_set) {
		*p |= mask_to_set;
		len -= bits_to_set;
		bits_to_set = BITS_PER_LONG;
		mask_to_set = ~0UL;
		p++;
	}
	if (len) {
		mask_to_set &= BITMAP_LAST_WORD_MASK(size);
		*p |= mask_to_set;
	}
}
EXPORT_SYMBOL(__bitmap_set);

extern "C" void __bitmap_clear(unsigned long *map, unsigned int start, unsigned int len)
{
	unsigned long *p = map + BIT_WORD(start);
	const unsigned int size = start + len;
	unsigned int bits_to_clear = BITS_PER_LONG - (start % BITS_PER_LONG);
	unsigned long mask_to_clear = BITMAP_FIRST_WORD_MASK(start);

	while (len >= bits_to_clear) {
		*p &= ~mask_to_clear;
		len -= bits_to_clear;
		bits_to_clear = BITS_PER_LONG;
		mask_to_clear = ~0UL;
		p++;
	}
	if (len) {
		mask_to_clear &= BITMAP_LAST_WORD_MASK(size);
		*p &= ~mask_to_clear;
	}
}
EXPORT_SYMBOL(__bitmap_clear);

extern "C" unsigned long bitmap_find_next_zero_area_off(unsigned long *map, unsigned long size,
							unsigned long start, unsigned int nr,
							unsigned long align_mask,
							unsigned long align_offset)
{
	unsigned long index, end, i;

	for (;;) {
		index = find_next_zero_bit(map, size, start);

		/* Align the run so that index + align_offset is a multiple of
		 * align_mask + 1. */
		index = ((index + align_offset + align_mask) & ~align_mask) - align_offset;

		end = index + nr;
		/* Callers compare the result with size: the end of the first
		 * candidate that does not fit is above it. */
		if (end > size)
			return end;
		i = find_next_bit(map, end, index);
		if (i < end) {
			start = i + 1;
			continue;
		}
		return index;
	}
}
EXPORT_SYMBOL(bitmap_find_next_zero_area_off);

enum class reg_op {
	isfree, /* true if the block is entirely clear */
	alloc,  /* set the block */
	release /* clear the block */
};

/* One worker for the region operations on the aligned block of 2^order
 * bits at pos.  The block spans ceil(2^order / 64) words, each of which
 * is tested or changed with the same mask: the low min(2^order, 64) bits,
 * shifted to pos mod 64.  Blocks of more than 64 bits are meaningful only
 * at a pos that is a multiple of 64. */
static int __reg_op(unsigned long *bitmap, unsigned int pos, int order, reg_op op)
{
	unsigned int nbits_reg = 1U << order;
	unsigned int index = pos / BITS_PER_LONG;
	unsigned int offset = pos - index * BITS_PER_LONG;
	unsigned int nlongs_reg = BITS_TO_LONGS(nbits_reg);
	unsigned int nbitsinlong = min(nbits_reg, (unsigned int)BITS_PER_LONG);
	unsigned long mask;
	unsigned int i;

	/* 1 << (n-1), then doubled less one: a full 64-bit mask needs no
	 * shift by 64. */
	mask = 1UL << (nbitsinlong - 1);
	mask += mask - 1;
	mask <<= offset;

	switch (op) {
	case reg_op::isfree:
		for (i = 0; i < nlongs_reg; i++)
			if (bitmap[index + i] & mask)
				return 0;
		return 1;
	case reg_op::alloc:
		for (i = 0; i < nlongs_reg; i++)
			bitmap[index + i] |= mask;
		break;
	case reg_op::release:
		for (i = 0; i < nlongs_reg; i++)
			bitmap[index + i] &= ~mask;
		break;
	}
	return 0;
}

extern "C" int bitmap_find_free_region(unsigned long *bitmap, unsigned int bits, int order)
{
	unsigned int pos, end;

	for (pos = 0; (end = pos + (1U << order)) <= bits; pos = end) {
		if (!__reg_op(bitmap, pos, order, reg_op::isfree))
			continue;
		__reg_op(bitmap, pos, order, reg_op::alloc);
		return pos;
	}
	return -ENOMEM;
}
EXPORT_SYMBOL(bitmap_find_free_region);

extern "C" void bitmap_release_region(unsigned long *bitmap, unsigned int pos, int order)
{
	__reg_op(bitmap, pos, order, reg_op::release);
}
EXPORT_SYMBOL(bitmap_release_region);

extern "C" int bitmap_allocate_region(unsigned long *bitmap, unsigned int pos, int order)
{
	if (!__reg_op(bitmap, pos, order, reg_op::isfree))
		return -EBUSY;
	return __reg_op(bitmap, pos, order, reg_op::alloc);
}
EXPORT_SYMBOL(bitmap_allocate_region);

/* The ordinal of a set bit is the number of set bits below it. */
extern "C" int bitmap_pos_to_ord(const unsigned long *buf, unsigned int pos, unsigned int nbits)
{
	if (pos >= nbits || !test_bit(pos, buf))
		return -1;

	return __bitmap_weight(buf, pos);
}

/* nbits or more when buf has fewer than ord + 1 set bits. */
extern "C" unsigned int bitmap_ord_to_pos(const unsigned long *buf, unsigned int ord,
					  unsigned int nbits)
{
	unsigned long pos;

	for (pos = find_first_bit(buf, nbits); pos < nbits && ord;
	     pos = find_next_bit(buf, nbits, pos + 1))
		ord--;

	return pos;
}

extern "C" void bitmap_remap(unsigned long *dst, const unsigned long *src,
			     const unsigned long *old, const unsigned long *newmap,
			     unsigned int nbits)
{
	unsigned long oldbit;
	int w;

	/* Bits are written into dst while src is still being read. */
	if (dst == src)
		return;
	bitmap_zero(dst, nbits);

	w = bitmap_weight(newmap, nbits);
	for_each_set_bit(oldbit, src, nbits) {
		int n = bitmap_pos_to_ord(old, oldbit, nbits);

		if (n < 0 || w == 0)
			set_bit(oldbit, dst); /* identity map */
		else
			set_bit(bitmap_ord_to_pos(newmap, n % w, nbits), dst);
	}
}
EXPORT_SYMBOL(bitmap_remap);

extern "C" int bitmap_bitremap(int oldbit, const unsigned long *old,
			       const unsigned long *newmap, int bits)
{
	int w = bitmap_weight(newmap, bits);
	int n = bitmap_pos_to_ord(old, oldbit, bits);

	if (n < 0 || w == 0)
		return oldbit;
	return bitmap_ord_to_pos(newmap, n % w, bits);
}
EXPORT_SYMBOL(bitmap_bitremap);

extern "C" void bitmap_onto(unsigned long *dst, const unsigned long *orig,
			    const unsigned long *relmap, unsigned int bits)
{
	unsigned long n;
	unsigned int m;

	if (dst == orig)
		return;
	bitmap_zero(dst, bits);

	/* The m-th set bit of relmap is set in dst when bit m of orig is. */
	m = 0;
	for_each_set_bit(n, relmap, bits) {
		if (test_bit(m, orig))
			set_bit(n, dst);
		m++;
	}
}

extern "C" void bitmap_fold(unsigned long *dst, const unsigned long *orig, unsigned int sz,
			    unsigned int nbits)
{
	unsigned long oldbit;

	if (dst == orig)
		return;
	bitmap_zero(dst, nbits);

	/* Folding onto zero bits maps nothing anywhere (and must not divide
	 * by zero). */
	if (!sz)
		return;
	for_each_set_bit(oldbit, orig, nbits)
		set_bit(oldbit % sz, dst);
}

extern "C" void bitmap_from_arr32(unsigned long *bitmap, const u32 *buf, unsigned int nbits)
{
	unsigned int i, halfwords = DIV_ROUND_UP(nbits, 32);

	for (i = 0; i < halfwords; i++) {
		bitmap[i / 2] = (unsigned long)buf[i];
		if (++i < halfwords)
			bitmap[i / 2] |= ((unsigned long)buf[i]) << 32;
	}

	/* Clear the tail bits of the last word. */
	if (nbits % BITS_PER_LONG)
		bitmap[(halfwords - 1) / 2] &= BITMAP_LAST_WORD_MASK(nbits);
}
EXPORT_SYMBOL(bitmap_from_arr32);

extern "C" void bitmap_to_arr32(u32 *buf, const unsigned long *bitmap, unsigned int nbits)
{
	unsigned int i, halfwords = DIV_ROUND_UP(nbits, 32);

	for (i = 0; i < halfwords; i++) {
		buf[i] = (u32)(bitmap[i / 2] & UINT_MAX);
		if (++i < halfwords)
			buf[i] = (u32)(bitmap[i / 2] >> 32);
	}

	/* Clear the tail bits of the last 32-bit word. */
	if (nbits % BITS_PER_LONG)
		buf[halfwords - 1] &= (u32)(UINT_MAX >> ((-nbits) & 31));
}
EXPORT_SYMBOL(bitmap_to_arr32);

extern "C" size_t memweight(const void *ptr, size_t bytes)
{
	size_t ret = 0;
	size_t longs;
	const unsigned char *bitmap = static_cast<const unsigned char *>(ptr);

	for (; bytes > 0 && ((unsigned long)bitmap) % sizeof(long); bytes--, bitmap++)
		ret += hweight8(*bitmap);

	longs = bytes / sizeof(long);
	if (longs) {
		/* __bitmap_weight counts bits in an unsigned int. */
		BUG_ON(longs >= INT_MAX / BITS_PER_LONG);
		ret += __bitmap_weight(reinterpret_cast<const unsigned long *>(bitmap),
				       longs * BITS_PER_LONG);
		bytes -= longs * sizeof(long);
		bitmap += longs * sizeof(long);
	}
	/* The tail: whatever does not fill a whole word. */
	for (; bytes > 0; bytes--, bitmap++)
		ret += hweight8(*bitmap);

	return ret;
}
EXPORT_SYMBOL(memweight);

extern "C" unsigned long *bitmap_alloc(unsigned int nbits, gfp_t flags)
{
	return static_cast<unsigned long *>(
		kmalloc_array(BITS_TO_LONGS(nbits), sizeof(unsigned long), flags));
}
EXPORT_SYMBOL(bitmap_alloc);

extern "C" unsigned long *bitmap_zalloc(unsigned int nbits, gfp_t flags)
{
	return bitmap_alloc(nbits, flags | __GFP_ZERO);
}
EXPORT_SYMBOL(bitmap_zalloc);

extern "C" void bitmap_free(const unsigned long *bitmap)
{
	kfree(bitmap);
}
EXPORT_SYMBOL(bitmap_free);
