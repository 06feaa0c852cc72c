/* Hexadecimal digits, conversions and dumps. */
#include <tarel/ctype.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/hex.h>
#include <tarel/kernel.h>
#include <tarel/printk.h>

/* Branch-free and table-free, so the time does not depend on the digit
 * (keys and secrets pass through here).  Each term is the digit's value
 * plus one when ch lies in its range and 0 otherwise: the mask is the sign
 * of (ch - lo) AND (hi - ch) spread over the low bits. */
extern "C" int hex_to_bin(unsigned char ch)
{
	unsigned char cu = ch & 0xdf; /* upper case for letters */

	return -1 + ((ch - '0' + 1) & (unsigned)((ch - '9' - 1) & ('0' - 1 - ch)) >> 8) +
	       ((cu - 'A' + 11) & (unsigned)((cu - 'F' - 1) & ('A' - 1 - cu)) >> 8);
}
EXPORT_SYMBOL(hex_to_bin);

extern "C" int hex2bin(u8 *dst, const char *src, size_t count)
{
	while (count--) {
		int hi, lo;

		/* The low digit is not read when the high one already ended
		 * the string. */
		hi = hex_to_bin(*src++);
		if (unlikely(hi < 0))
			return -EINVAL;
		lo = hex_to_bin(*src++);
		if (unlikely(lo < 0))
			return -EINVAL;

		*dst++ = (hi << 4) | lo;
	}
	return 0;
}
EXPORT_SYMBOL(hex2bin);

extern "C" char *bin2hex(char *dst, const void *src, size_t count)
{
	const unsigned char *_src = static_cast<const unsigned char *>(src);

	while (count--) {
		*dst++ = hex_asc_hi(*_src);
		*dst++ = hex_asc_lo(*_src);
		_src++;
	}
	return dst;
}
EXPORT_SYMBOL(bin2hex);

/* The line being built: characters go in while one more and the
 * terminator fit; the first that does not marks the line as overflowing,
 * and the text so far stays terminated. */
struct line_buf {
	char *buf;
	size_t size;
	size_t len;

	bool put(char c)
	{
		if (len + 2 > size)
			return false;
		buf[len++] = c;
		return true;
	}
	bool put_hex(u64 val, int digits)
	{
		while (digits--)
			if (!put(hex_asc[(val >> (4 * digits)) & 0xf]))
				return false;
		return true;
	}
};

extern "C" int hex_dump_to_buffer(const void *buf, size_t len, int rowsize, int groupsize,
				  char *linebuf, size_t linebuflen, bool ascii)
{
	const u8 *ptr = static_cast<const u8 *>(buf);
	line_buf line = { linebuf, linebuflen, 0 };
	size_t ngroups, j;
	size_t ascii_column;

	if (rowsize != 16 && rowsize != 32)
		rowsize = 16;

	if (len > (size_t)rowsize) /* limit to one line at a time */
		len = rowsize;
	if (groupsize != 1 && groupsize != 2 && groupsize != 4 && groupsize != 8)
		groupsize = 1;
	if ((len % groupsize) != 0) /* no mixed size output */
		groupsize = 1;

	ngroups = len / groupsize;
	ascii_column = rowsize * 2 + rowsize / groupsize + 1;

	if (!linebuflen)
		goto overflow;

	if (!len)
		goto nil;

	if (groupsize == 1) {
		/* Two digits and a space per byte, the last space dropped. */
		for (j = 0; j < len; j++) {
			if (j && !line.put(' '))
				goto overflow_term;
			if (!line.put_hex(ptr[j], 2))
				goto overflow_term;
		}
	} else {
		/* Native (little-endian) integers, read without alignment. */
		for (j = 0; j < ngroups; j++) {
			u64 val = 0;

			__builtin_memcpy(&val, ptr + j * groupsize, groupsize);
			if (j && !line.put(' '))
				goto overflow_term;
			if (!line.put_hex(val, groupsize * 2))
				goto overflow_term;
		}
	}

	if (!ascii)
		goto nil;

	while (line.len < ascii_column)
		if (!line.put(' '))
			goto overflow_term;
	for (j = 0; j < len; j++) {
		u8 ch = ptr[j];

		if (!line.put((isascii(ch) && isprint(ch)) ? ch : '.'))
			goto overflow_term;
	}
nil:
	linebuf[line.len] = '\0';
	return line.len;
overflow_term:
	linebuf[line.len] = '\0';
overflow:
	return ascii ? ascii_column + len : (groupsize * 2 + 1) * ngroups - 1;
}
EXPORT_SYMBOL(hex_dump_to_buffer);

extern "C" void print_hex_dump(const char *level, const char *prefix_str, int prefix_type,
			       int rowsize, int groupsize, const void *buf, size_t len,
			       bool ascii)
{
	const u8 *ptr = static_cast<const u8 *>(buf);
	size_t i, linelen;
	/* The longest line: 32 bytes in groups of 1, two spaces, 32 ASCII
	 * characters and the terminator. */
	char linebuf[32 * 3 + 2 + 32 + 1];

	if (rowsize != 16 && rowsize != 32)
		rowsize = 16;

	for (i = 0; i < len; i += rowsize) {
		linelen = min(len - i, (size_t)rowsize);

		hex_dump_to_buffer(ptr + i, linelen, rowsize, groupsize, linebuf,
				   sizeof(linebuf), ascii);

		switch (prefix_type) {
		case DUMP_PREFIX_ADDRESS:
			printk("%s%s%p: %s\n", level, prefix_str, ptr + i, linebuf);
			break;
		case DUMP_PREFIX_OFFSET:
			printk("%s%s%.8x: %s\n", level, prefix_str, (unsigned int)i, linebuf);
			break;
		default:
			printk("%s%s%s\n", level, prefix_str, linebuf);
			break;
		}
	}
}
EXPORT_SYMBOL(print_hex_dump);
