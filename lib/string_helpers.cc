/* Escaping and unescaping of backslash sequences, quoting of strings that
 * come from user processes, and human-readable sizes. */
#include <tarel/bug.h>
#include <tarel/ctype.h>
#include <tarel/export.h>
#include <tarel/hex.h>
#include <tarel/kernel.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>
#include <tarel/string_helpers.h>

extern "C" void string_get_size(u64 size, u64 blk_size, enum string_size_units units,
				char *buf, int len)
{
	static const char *const units_10[] = {
		"B", "kB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"
	};
	static const char *const units_2[] = {
		"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"
	};
	/* Indexed by units. */
	static const char *const *const units_str[] = { units_10, units_2 };
	static const unsigned int divisor[] = { 1000, 1024 };
	/* Half a unit of the last printed digit, by number of decimals. */
	static const unsigned int rounding[] = { 500, 50, 5 };
	unsigned int i = 0, j;
	u32 remainder = 0, sf_cap;
	char tmp[8];
	const char *unit;

	if (len <= 0)
		return;
	if (units != STRING_UNITS_10 && units != STRING_UNITS_2) {
		buf[0] = '\0';
		return;
	}

	tmp[0] = '\0';

	if (blk_size == 0)
		size = 0;
	if (size == 0)
		goto out;

	/* Bring both factors below 2^32 so their product fits in 64 bits,
	 * counting every division by the unit.  The remainders thrown away
	 * here are far below the three digits printed. */
	while (blk_size >> 32) {
		blk_size /= divisor[units];
		i++;
	}

	while (size >> 32) {
		size /= divisor[units];
		i++;
	}

	size *= blk_size;

	/* Down to the unit, keeping the last remainder for the decimals. */
	while (size >= divisor[units]) {
		remainder = size % divisor[units];
		size /= divisor[units];
		i++;
	}

	/* As many decimals as make three significant digits together with
	 * the integer part. */
	sf_cap = size;
	for (j = 0; sf_cap * 10 < 1000; j++)
		sf_cap *= 10;

	if (units == STRING_UNITS_2) {
		/* The remainder in thousandths of 1024. */
		remainder *= 1000;
		remainder >>= 10;
	}

	/* Round at the last printed digit.  The carry comes after the unit
	 * was chosen, so it can give a four-digit integer part. */
	remainder += rounding[j];
	if (remainder >= 1000) {
		remainder -= 1000;
		size += 1;
	}

	if (j) {
		snprintf(tmp, sizeof(tmp), ".%03u", remainder);
		tmp[j + 1] = '\0';
	}

out:
	if (i >= ARRAY_SIZE(units_2))
		unit = "UNK";
	else
		unit = units_str[units][i];

	snprintf(buf, len, "%u%s %s", (u32)size, tmp, unit);
}
EXPORT_SYMBOL(string_get_size);

static bool unescape_space(char **src, char **dst)
{
	char *p = *dst, *q = *src;

	switch (*q) {
	case 'n':
		*p = '\n';
		break;
	case 'r':
		*p = '\r';
		break;
	case 't':
		*p = '\t';
		break;
	case 'v':
		*p = '\v';
		break;
	case 'f':
		*p = '\f';
		break;
	default:
		return false;
	}
	*dst += 1;
	*src += 1;
	return true;
}

static bool unescape_octal(char **src, char **dst)
{
	char *p = *dst, *q = *src;
	u8 num;

	if (!isodigit(*q))
		return false;

	num = (*q++) & 7;
	/* Up to three digits, but no further once the value reached 32: the
	 * next digit would not fit in the byte. */
	while (num < 32 && isodigit(*q) && (q - *src < 3)) {
		num <<= 3;
		num += (*q++) & 7;
	}
	*p = num;
	*dst += 1;
	*src = q;
	return true;
}

static bool unescape_hex(char **src, char **dst)
{
	char *p = *dst, *q = *src;
	int digit;
	u8 num;

	if (*q++ != 'x')
		return false;

	num = digit = hex_to_bin(*q++);
	if (digit < 0)
		return false;

	digit = hex_to_bin(*q);
	if (digit >= 0) {
		q++;
		num = (num << 4) | digit;
	}
	*p = num;
	*dst += 1;
	*src = q;
	return true;
}

static bool unescape_special(char **src, char **dst)
{
	char *p = *dst, *q = *src;

	switch (*q) {
	case '\"':
		*p = '\"';
		break;
	case '\\':
		*p = '\\';
		break;
	case 'a':
		*p = '\a';
		break;
	case 'e':
		*p = '\e';
		break;
	default:
		return false;
	}
	*dst += 1;
	*src += 1;
	return true;
}

extern "C" int string_unescape(char *src, char *dst, size_t size, unsigned int flags)
{
	char *out = dst;

	/* No room even for the terminator. */
	if (!size)
		return 0;

	/* size counts the room left, terminator included. */
	while (*src && --size) {
		if (src[0] == '\\' && src[1] != '\0' && size > 1) {
			src++;
			size--;

			if (flags & UNESC_SPACE && unescape_space(&src, &out))
				continue;

			if (flags & UNESC_OCTAL && unescape_octal(&src, &out))
				continue;

			if (flags & UNESC_HEX && unescape_hex(&src, &out))
				continue;

			if (flags & UNESC_SPECIAL && unescape_special(&src, &out))
				continue;

			/* Not recognised: the backslash and the byte after it. */
			*out++ = '\\';
		}
		*out++ = *src++;
	}
	*out = '\0';

	return out - dst;
}
EXPORT_SYMBOL(string_unescape);

/* The escaped output: bytes are stored only below osz, the count covers
 * everything. */
struct escape_out {
	char *dst;
	size_t osz;
	size_t pos;

	void put(char c)
	{
		if (pos < osz)
			dst[pos] = c;
		pos++;
	}
	void put2(char c1, char c2)
	{
		put(c1);
		put(c2);
	}
};

static bool escape_space(unsigned char c, escape_out &out)
{
	char to;

	switch (c) {
	case '\n':
		to = 'n';
		break;
	case '\r':
		to = 'r';
		break;
	case '\t':
		to = 't';
		break;
	case '\v':
		to = 'v';
		break;
	case '\f':
		to = 'f';
		break;
	default:
		return false;
	}
	out.put2('\\', to);
	return true;
}

static bool escape_special(unsigned char c, escape_out &out)
{
	char to;

	switch (c) {
	case '\\':
		to = '\\';
		break;
	case '\a':
		to = 'a';
		break;
	case '\e':
		to = 'e';
		break;
	default:
		return false;
	}
	out.put2('\\', to);
	return true;
}

static bool escape_null(unsigned char c, escape_out &out)
{
	if (c)
		return false;
	out.put2('\\', '0');
	return true;
}

static bool escape_octal(unsigned char c, escape_out &out)
{
	out.put('\\');
	out.put(((c >> 6) & 0x07) + '0');
	out.put(((c >> 3) & 0x07) + '0');
	out.put(((c >> 0) & 0x07) + '0');
	return true;
}

static bool escape_hex(unsigned char c, escape_out &out)
{
	out.put2('\\', 'x');
	out.put2(hex_asc_hi(c), hex_asc_lo(c));
	return true;
}

extern "C" int string_escape_mem(const char *src, size_t isz, char *dst, size_t osz,
				 unsigned int flags, const char *only)
{
	escape_out out = { dst, osz, 0 };
	bool is_dict = only && *only;

	while (isz--) {
		unsigned char c = *src++;

		/* The set holds the characters of the string only, not its
		 * terminator. */
		bool in_dict = c && strchr(only ? only : "", c);

		if ((flags & ESC_NP && isprint(c)) || (is_dict && !in_dict)) {
			/* passed through unchanged */
		} else {
			if (flags & ESC_SPACE && escape_space(c, out))
				continue;

			if (flags & ESC_SPECIAL && escape_special(c, out))
				continue;

			if (flags & ESC_NULL && escape_null(c, out))
				continue;

			/* Octal and hexadecimal take every byte that gets
			 * this far. */
			if (flags & ESC_OCTAL && escape_octal(c, out))
				continue;

			if (flags & ESC_HEX && escape_hex(c, out))
				continue;
		}

		out.put(c);
	}

	return out.pos;
}
EXPORT_SYMBOL(string_escape_mem);

extern "C" char *kstrdup_quotable(const char *src, gfp_t gfp)
{
	size_t slen, dlen;
	char *dst;
	const int flags = ESC_HEX;
	const char esc[] = "\f\n\r\t\v\a\e\\\"";

	if (!src)
		return nullptr;
	slen = strlen(src);

	dlen = string_escape_mem(src, slen, nullptr, 0, flags, esc);
	dst = static_cast<char *>(kmalloc(dlen + 1, gfp));
	if (!dst)
		return nullptr;

	WARN_ON(string_escape_mem(src, slen, dst, dlen, flags, esc) != (int)dlen);
	dst[dlen] = '\0';

	return dst;
}
EXPORT_SYMBOL_GPL(kstrdup_quotable);
