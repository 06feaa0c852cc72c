/* The two text forms of a bitmap, with their parsers from kernel or user
 * memory and the page-buffer printer.
 *
 *   hexadecimal: 32-bit chunks, most significant first, separated by ","
 *                ("80,00000001" is bits 0 and 39);
 *   list:        decimal numbers and ranges separated by ","
 *                ("0-3,8,10-11"), also "first-last:used/group"
 *                ("0-9:2/5" is {0,1,5,6}).
 *
 * The parsers report nothing to the log: the caller turns the error into
 * its file or option error.  On error the map is left as far as it was
 * filled. */
#include <asm/page_64_types.h>
#include <tarel/bitmap.h>
#include <tarel/ctype.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/hex.h>
#include <tarel/kernel.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>
#include <tarel/uaccess.h>

#define CHUNKSZ 32

/* The source of the characters: kernel memory, or user memory read one
 * byte at a time with a fault check. */
struct parse_src {
	const char *buf;
	unsigned int left;
	bool is_user;

	/* 0 with the next byte in *c, or -EFAULT. */
	int next(int *c)
	{
		char ch;

		if (is_user) {
			if (get_user(ch, (const char __user *)buf))
				return -EFAULT;
		} else {
			ch = *buf;
		}
		buf++;
		left--;
		*c = ch;
		return 0;
	}
};

extern "C" int __bitmap_parse(const char *buf, unsigned int buflen, int is_user,
			      unsigned long *maskp, int nmaskbits)
{
	int c = 0, old_c, totaldigits = 0, ndigits, nchunks = 0, nbits = 0;
	parse_src src = { buf, buflen, is_user != 0 };
	u32 chunk;

	if (nmaskbits < 0)
		return -EINVAL;

	bitmap_zero(maskp, nmaskbits);
	do {
		chunk = 0;
		ndigits = totaldigits;

		/* Get the next chunk of the bitmap */
		while (src.left) {
			old_c = c;
			if (src.next(&c))
				return -EFAULT;
			if (isspace(c))
				continue;

			/* White space is allowed before the first digit and at
			 * the end only: anything after it is embedded. */
			if (totaldigits && c && isspace(old_c))
				return -EINVAL;

			/* A NUL or a "," ends the chunk. */
			if (c == '\0' || c == ',')
				break;

			if (!isxdigit(c))
				return -EINVAL;

			/* A digit needs 4 free bits at the top of the chunk:
			 * leading zeroes are fine, a ninth significant digit
			 * is not. */
			if (chunk & ~((1UL << (CHUNKSZ - 4)) - 1))
				return -EOVERFLOW;

			chunk = (chunk << 4) | hex_to_bin(c);
			totaldigits++;
		}
		if (ndigits == totaldigits)
			return -EINVAL;
		/* Leading zero chunks are dropped. */
		if (nchunks == 0 && chunk == 0)
			continue;

		/* A 0-bit map has no word to take even the first bit. */
		if (nmaskbits == 0)
			return -EOVERFLOW;

		__bitmap_shift_left(maskp, maskp, CHUNKSZ, nmaskbits);
		*maskp |= chunk;
		nchunks++;
		nbits += (nchunks == 1) ? fls(chunk) : CHUNKSZ;
		if (nbits > nmaskbits)
			return -EOVERFLOW;
	} while (src.left && c == ',');

	return 0;
}
EXPORT_SYMBOL(__bitmap_parse);

extern "C" int bitmap_parse_user(const char __user *ubuf, unsigned int ulen,
				 unsigned long *maskp, int nmaskbits)
{
	if (!access_ok(ubuf, ulen))
		return -EFAULT;
	return __bitmap_parse((const char __force *)ubuf, ulen, 1, maskp, nmaskbits);
}
EXPORT_SYMBOL(bitmap_parse_user);

/* A decimal number that does not fit in 32 bits saturates instead of
 * wrapping: it then fails the range check as a bit number, and as a group
 * or used size it means the same as any size beyond the map. */
static u32 add_digit(u32 val, int c)
{
	u32 res;

	if (__builtin_mul_overflow(val, 10U, &res) ||
	    __builtin_add_overflow(res, (u32)(c - '0'), &res))
		return U32_MAX;
	return res;
}

static int __bitmap_parselist(const char *buf, unsigned int buflen, int is_user,
			      unsigned long *maskp, int nmaskbits)
{
	unsigned int a, b, old_a, old_b;
	unsigned int group_size, used_size, off;
	int c, old_c, totaldigits, ndigits;
	bool at_start, in_range, in_partial_range;
	parse_src src = { buf, buflen, is_user != 0 };

	if (nmaskbits < 0)
		return -EINVAL;

	totaldigits = c = 0;
	old_a = old_b = 0;
	group_size = used_size = 0;
	bitmap_zero(maskp, nmaskbits);
	do {
		at_start = true;
		in_range = false;
		in_partial_range = false;
		a = b = 0;
		ndigits = totaldigits;

		/* Get the next number or range of numbers. */
		while (src.left) {
			old_c = c;
			if (src.next(&c))
				return -EFAULT;
			if (isspace(c))
				continue;

			/* A NUL or a "," ends the group. */
			if (c == '\0' || c == ',')
				break;

			/* White space may stand before a group's first digit
			 * or after its last one (before the ","), never
			 * between its parts. */
			if (totaldigits != ndigits && isspace(old_c))
				return -EINVAL;

			if (c == '/') {
				used_size = a;
				at_start = true;
				in_range = false;
				a = b = 0;
				continue;
			}

			if (c == ':') {
				old_a = a;
				old_b = b;
				at_start = true;
				in_range = false;
				in_partial_range = true;
				a = b = 0;
				continue;
			}

			if (c == '-') {
				if (at_start || in_range)
					return -EINVAL;
				b = 0;
				in_range = true;
				at_start = true;
				continue;
			}

			if (!isdigit(c))
				return -EINVAL;

			b = add_digit(b, c);
			if (!in_range)
				a = b;
			at_start = false;
			totaldigits++;
		}
		if (ndigits == totaldigits)
			continue;
		if (in_partial_range) {
			group_size = a;
			a = old_a;
			b = old_b;
			old_a = old_b = 0;
		} else {
			used_size = group_size = b - a + 1;
		}
		/* No digit after "-". */
		if (at_start && in_range)
			return -EINVAL;
		if (!(a <= b) || group_size == 0 || !(used_size <= group_size))
			return -EINVAL;
		if (b >= (unsigned int)nmaskbits)
			return -ERANGE;
		for (;;) {
			off = min(b - a + 1, used_size);
			bitmap_set(maskp, a, off);
			/* The next group would start past b (without letting a
			 * wrap around to the bits below). */
			if (group_size > b - a)
				break;
			a += group_size;
		}
	} while (src.left && c == ',');

	return 0;
}

extern "C" int bitmap_parselist(const char *bp, unsigned long *maskp, int nmaskbits)
{
	const char *nl = strchrnul(bp, '\n');
	unsigned int len = nl - bp;

	return __bitmap_parselist(bp, len, 0, maskp, nmaskbits);
}
EXPORT_SYMBOL(bitmap_parselist);

extern "C" int bitmap_parselist_user(const char __user *ubuf, unsigned int ulen,
				     unsigned long *maskp, int nmaskbits)
{
	if (!access_ok(ubuf, ulen))
		return -EFAULT;
	return __bitmap_parselist((const char __force *)ubuf, ulen, 1, maskp, nmaskbits);
}
EXPORT_SYMBOL(bitmap_parselist_user);

/* Prints into the rest of the page that buf points into, with a trailing
 * newline; what does not fit is cut.  Returns the characters written. */
extern "C" int bitmap_print_to_pagebuf(bool list, char *buf, const unsigned long *maskp,
				       int nmaskbits)
{
	ptrdiff_t len = PAGE_SIZE - ((unsigned long)buf & (PAGE_SIZE - 1));

	if (len <= 1)
		return 0;
	return list ? scnprintf(buf, len, "%*pbl\n", nmaskbits, maskp)
		    : scnprintf(buf, len, "%*pb\n", nmaskbits, maskp);
}
EXPORT_SYMBOL(bitmap_print_to_pagebuf);
