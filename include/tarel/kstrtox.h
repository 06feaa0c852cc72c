/* Number parsing.
 *
 * Whole-string values (sysfs, proc and parameter writes) go through the
 * strict kstrto family: the complete string must be one number, optionally
 * followed by a single newline; malformed text is -EINVAL, a value that
 * does not fit the type -ERANGE, and the result is left untouched on error.
 *
 * Numbers embedded in other text go through the lenient simple_strto
 * family, which parses what it can, reports where it stopped and never
 * fails (overflow wraps modulo 2^64).
 *
 * Base 0 detects the base: "0x"/"0X" followed by a hexadecimal digit is
 * 16, another leading "0" is 8, anything else 10. */
#ifndef _TAREL_KSTRTOX_H
#define _TAREL_KSTRTOX_H

#include <tarel/compiler.h>
#include <tarel/types.h>

extern "C" {
__must_check int kstrtoull(const char *s, unsigned int base, unsigned long long *res);
__must_check int kstrtoll(const char *s, unsigned int base, long long *res);
__must_check int _kstrtoul(const char *s, unsigned int base, unsigned long *res);
__must_check int _kstrtol(const char *s, unsigned int base, long *res);
__must_check int kstrtouint(const char *s, unsigned int base, unsigned int *res);
__must_check int kstrtoint(const char *s, unsigned int base, int *res);
__must_check int kstrtou16(const char *s, unsigned int base, u16 *res);
__must_check int kstrtos16(const char *s, unsigned int base, s16 *res);
__must_check int kstrtou8(const char *s, unsigned int base, u8 *res);
__must_check int kstrtos8(const char *s, unsigned int base, s8 *res);
__must_check int kstrtobool(const char *s, bool *res);

/* The same on a user buffer of count bytes: only the first bytes that can
 * make a valid value are copied (sign, one binary digit per bit, newline),
 * so a longer string is judged by its start.  -EFAULT when the copy fails.
 * May sleep. */
__must_check int kstrtoull_from_user(const char __user *s, size_t count, unsigned int base,
				     unsigned long long *res);
__must_check int kstrtoll_from_user(const char __user *s, size_t count, unsigned int base,
				    long long *res);
__must_check int kstrtoul_from_user(const char __user *s, size_t count, unsigned int base,
				    unsigned long *res);
__must_check int kstrtol_from_user(const char __user *s, size_t count, unsigned int base,
				   long *res);
__must_check int kstrtouint_from_user(const char __user *s, size_t count, unsigned int base,
				      unsigned int *res);
__must_check int kstrtoint_from_user(const char __user *s, size_t count, unsigned int base,
				     int *res);
__must_check int kstrtou16_from_user(const char __user *s, size_t count, unsigned int base,
				     u16 *res);
__must_check int kstrtos16_from_user(const char __user *s, size_t count, unsigned int base,
				     s16 *res);
__must_check int kstrtou8_from_user(const char __user *s, size_t count, unsigned int base,
				    u8 *res);
__must_check int kstrtos8_from_user(const char __user *s, size_t count, unsigned int base,
				    s8 *res);
__must_check int kstrtobool_from_user(const char __user *s, size_t count, bool *res);

unsigned long long simple_strtoull(const char *cp, char **endp, unsigned int base);
unsigned long simple_strtoul(const char *cp, char **endp, unsigned int base);
long long simple_strtoll(const char *cp, char **endp, unsigned int base);
long simple_strtol(const char *cp, char **endp, unsigned int base);
unsigned long long simple_strntoull(const char *startp, size_t max_chars, char **endp,
				    unsigned int base);

/* The digit scanner behind both families, shared with the sysctl number
 * parser.  _parse_integer_fixup_radix resolves base 0 and skips a "0x"
 * prefix where the base is 16; _parse_integer_limit scans at most
 * max_chars digits and returns their count, with KSTRTOX_OVERFLOW set when
 * the value exceeded 64 bits. */
#define KSTRTOX_OVERFLOW (1U << 31)
const char *_parse_integer_fixup_radix(const char *s, unsigned int *base);
unsigned int _parse_integer_limit(const char *s, unsigned int base, unsigned long long *res,
				  size_t max_chars);
unsigned int _parse_integer(const char *s, unsigned int base, unsigned long long *res);
}

/* long is 64 bits here, so the long forms are the long long ones. */
static_assert(sizeof(unsigned long) == sizeof(unsigned long long), "LP64 expected");

static inline __must_check int kstrtoul(const char *s, unsigned int base, unsigned long *res)
{
	return _kstrtoul(s, base, res);
}

static inline __must_check int kstrtol(const char *s, unsigned int base, long *res)
{
	return _kstrtol(s, base, res);
}

#endif
