/* Bit searches over maps of any length, a 64-bit word at a time.
 *
 * Every word is looked at once.  A hit in the tail of the last word (at or
 * above size) is never returned: results are capped at size, and size
 * means "none". */
#include <tarel/bitmap.h>
#include <tarel/bitops.h>
#include <tarel/export.h>
#include <tarel/kernel.h>

/* The common walk of the forward searches.  invert is 0 to look for set
 * bits and ~0 for clear ones; addr2, when given, is ANDed in first. */
static unsigned long _find_next_bit(const unsigned long *addr1, const unsigned long *addr2,
				    unsigned long nbits, unsigned long start,
				    unsigned long invert)
{
	unsigned long tmp;

	if (unlikely(start >= nbits))
		return nbits;

	tmp = addr1[start / BITS_PER_LONG];
	if (addr2)
		tmp &= addr2[start / BITS_PER_LONG];
	tmp ^= invert;

	/* Bits below start in the first word do not count. */
	tmp &= BITMAP_FIRST_WORD_MASK(start);
	start -= start % BITS_PER_LONG;

	while (!tmp) {
		start += BITS_PER_LONG;
		if (start >= nbits)
			return nbits;

		tmp = addr1[start / BITS_PER_LONG];
		if (addr2)
			tmp &= addr2[start / BITS_PER_LONG];
		tmp ^= invert;
	}

	return min(start + __ffs(tmp), nbits);
}

extern "C" unsigned long find_next_bit(const unsigned long *addr, unsigned long size,
				       unsigned long offset)
{
	return _find_next_bit(addr, nullptr, size, offset, 0UL);
}
EXPORT_SYMBOL(find_next_bit);

extern "C" unsigned long find_next_zero_bit(const unsigned long *addr, unsigned long size,
					    unsigned long offset)
{
	return _find_next_bit(addr, nullptr, size, offset, ~0UL);
}
EXPORT_SYMBOL(find_next_zero_bit);

extern "C" unsigned long find_next_and_bit(const unsigned long *addr1,
					   const unsigned long *addr2, unsigned long size,
					   unsigned long offset)
{
	return _find_next_bit(addr1, addr2, size, offset, 0UL);
}
EXPORT_SYMBOL(find_next_and_bit);

extern "C" unsigned long find_first_bit(const unsigned long *addr, unsigned long size)
{
	unsigned long idx;

	for (idx = 0; idx * BITS_PER_LONG < size; idx++) {
		if (addr[idx])
			return min(idx * BITS_PER_LONG + __ffs(addr[idx]), size);
	}
	return size;
}
EXPORT_SYMBOL(find_first_bit);

extern "C" unsigned long find_first_zero_bit(const unsigned long *addr, unsigned long size)
{
	unsigned long idx;

	for (idx = 0; idx * BITS_PER_LONG < size; idx++) {
		if (addr[idx] != ~0UL)
			return min(idx * BITS_PER_LONG + ffz(addr[idx]), size);
	}
	return size;
}
EXPORT_SYMBOL(find_first_zero_bit);

extern "C" unsigned long find_last_bit(const unsigned long *addr, unsigned long size)
{
	if (size) {
		/* The last word counts only below size; the ones under it fully. */
		unsigned long val = BITMAP_LAST_WORD_MASK(size);
		unsigned long idx = (size - 1) / BITS_PER_LONG;

		do {
			val &= addr[idx];
			if (val)
				return idx * BITS_PER_LONG + __fls(val);
			val = ~0UL;
		} while (idx--);
	}
	return size;
}
EXPORT_SYMBOL(find_last_bit);
