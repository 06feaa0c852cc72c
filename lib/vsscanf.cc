/* Formatted input: the kernel's own, smaller set of scanf conversions.
 *
 * Parsing stops at the end of the format or at the first failure; the
 * result is the number of conversions assigned so far, so callers test it
 * against the count they expect.  Integer conversions wrap silently on
 * overflow, and %[ needs a width so it can never overrun its buffer. */
#include <tarel/ctype.h>
#include <tarel/export.h>
#include <tarel/kernel.h>
#include <tarel/kstrtox.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

namespace {

/* A width is read as a 16-bit value: 0 and anything from 32,768 up (which
 * reads negative) are refused by the caller. */
short read_width(const char **fmt)
{
	unsigned int w = 0;

	while (isdigit(**fmt))
		w = w * 10 + (unsigned int)(*(*fmt)++ - '0');
	return (short)w;
}

/* Signed conversion: a leading "-" takes one byte of the width and the
 * rest is converted and negated in unsigned arithmetic. */
long long strntoll(const char *cp, size_t max_chars, char **endp, unsigned int base)
{
	if (*cp == '-' && max_chars > 0)
		return (long long)(0 - simple_strntoull(cp + 1, max_chars - 1, endp, base));
	return (long long)simple_strntoull(cp, max_chars, endp, base);
}

bool is_digit_of(char c, unsigned int base)
{
	switch (base) {
	case 16:
		return isxdigit(c);
	case 8:
		return c >= '0' && c <= '7';
	default: /* 10, and 0 (detected) which must start with a decimal digit */
		return isdigit(c);
	}
}

/* The byte set of a %[...] conversion, NUL never a member. */
struct byte_set {
	u64 bits[4];

	bool has(unsigned char c) const
	{
		return bits[c / 64] >> (c % 64) & 1;
	}
};

} // namespace

extern "C" {

int vsscanf(const char *buf, const char *fmt, va_list args)
{
	const char *str = buf;
	int num = 0;

	while (*fmt) {
		/* White space matches any amount of white space, none included. */
		if (isspace(*fmt)) {
			fmt = skip_spaces(++fmt);
			str = skip_spaces(str);
		}

		/* Anything but a conversion must match exactly. */
		if (*fmt != '%' && *fmt) {
			if (*fmt++ != *str++)
				break;
			continue;
		}
		if (!*fmt)
			break;
		++fmt;

		/* %*: skip to the next white space in both; %*[ is not supported. */
		if (*fmt == '*') {
			if (!*str)
				break;
			while (!isspace(*fmt) && *fmt != '%' && *fmt)
				if (*fmt++ == '[')
					return num;
			while (!isspace(*str) && *str)
				str++;
			continue;
		}

		short field_width = -1;
		if (isdigit(*fmt)) {
			field_width = read_width(&fmt);
			if (field_width <= 0)
				break;
		}

		/* 'H' stands for hh and 'L' for ll. */
		char qualifier = 0;
		if (*fmt == 'h' || *fmt == 'l' || *fmt == 'L' || *fmt == 'z') {
			qualifier = *fmt++;
			if (qualifier == *fmt) {
				if (qualifier == 'h') {
					qualifier = 'H';
					fmt++;
				} else if (qualifier == 'l') {
					qualifier = 'L';
					fmt++;
				}
			}
		}

		if (*fmt == 'n') {
			*va_arg(args, int *) = (int)(str - buf);
			++fmt;
			continue;
		}

		if (!*str)
			break;

		unsigned int base = 10;
		bool is_sign = false;

		switch (*fmt++) {
		case 'c': {
			char *s = va_arg(args, char *);

			if (field_width == -1)
				field_width = 1;
			do {
				*s++ = *str++;
			} while (--field_width > 0 && *str);
			num++;
			continue;
		}
		case 's': {
			char *s = va_arg(args, char *);

			if (field_width == -1)
				field_width = SHRT_MAX;
			str = skip_spaces(str);
			while (*str && !isspace(*str) && field_width--)
				*s++ = *str++;
			*s = '\0';
			num++;
			continue;
		}
		case '[': {
			char *s = va_arg(args, char *);
			byte_set set = {};

			if (field_width == -1)
				return num;
			bool negate = *fmt == '^';
			if (negate)
				fmt++;
			size_t len = strcspn(fmt, "]");
			/* An empty set or one without its "]". */
			if (!len || !fmt[len])
				return num;
			for (size_t i = 0; i < len; i++) {
				unsigned char c = (unsigned char)fmt[i];

				set.bits[c / 64] |= 1ULL << (c % 64);
			}
			fmt += len + 1;
			if (negate)
				for (u64 &w : set.bits)
					w = ~w;
			set.bits[0] &= ~1ULL;

			if (!set.has((unsigned char)*str))
				return num;
			while (set.has((unsigned char)*str) && field_width--)
				*s++ = *str++;
			*s = '\0';
			num++;
			continue;
		}
		case 'o':
			base = 8;
			break;
		case 'x':
		case 'X':
			base = 16;
			break;
		case 'i':
			base = 0;
			is_sign = true;
			break;
		case 'd':
			is_sign = true;
			break;
		case 'u':
			break;
		case '%':
			if (*str++ != '%')
				return num;
			continue;
		default:
			return num;
		}

		/* Integers: the first byte (after a sign) must be a digit. */
		str = skip_spaces(str);
		char digit = *str;
		if (is_sign && digit == '-') {
			if (field_width == 1)
				break;
			digit = str[1];
		}
		if (!digit || !is_digit_of(digit, base))
			break;

		size_t max_chars = field_width > 0 ? (size_t)field_width : INT_MAX;
		char *next;
		union {
			long long s;
			unsigned long long u;
		} val;
		if (is_sign)
			val.s = strntoll(str, max_chars, &next, base);
		else
			val.u = simple_strntoull(str, max_chars, &next, base);

		switch (qualifier) {
		case 'H':
			if (is_sign)
				*va_arg(args, signed char *) = (signed char)val.s;
			else
				*va_arg(args, unsigned char *) = (unsigned char)val.u;
			break;
		case 'h':
			if (is_sign)
				*va_arg(args, short *) = (short)val.s;
			else
				*va_arg(args, unsigned short *) = (unsigned short)val.u;
			break;
		case 'l':
		case 'L':
		case 'z':
			if (is_sign)
				*va_arg(args, long long *) = val.s;
			else
				*va_arg(args, unsigned long long *) = val.u;
			break;
		default:
			if (is_sign)
				*va_arg(args, int *) = (int)val.s;
			else
				*va_arg(args, unsigned int *) = (unsigned int)val.u;
			break;
		}
		num++;
		str = next;
	}
	return num;
}
EXPORT_SYMBOL(vsscanf);

int sscanf(const char *buf, const char *fmt, ...)
{
	va_list args;
	int i;

	va_start(args, fmt);
	i = vsscanf(buf, fmt, args);
	va_end(args);
	return i;
}
EXPORT_SYMBOL(sscanf);

} /* extern "C" */
