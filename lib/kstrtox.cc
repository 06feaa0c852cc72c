/* Number parsing: the strict kstrto family for whole-string values and the
 * lenient simple_strto family for numbers embedded in text.
 *
 * Both share one digit scanner.  Its overflow test costs a division only
 * once the value has reached 2^60, so ordinary numbers take one multiply-add
 * per digit. */
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/kstrtox.h>
#include <tarel/uaccess.h>

namespace {

/* Value of a digit in bases up to 16, or 16 for anything that is not one.
 * Only ASCII digits and letters count: bytes above 127 are never digits,
 * whatever their character class. */
constexpr unsigned int digit_value(char ch)
{
	unsigned char c = static_cast<unsigned char>(ch);

	if (c >= '0' && c <= '9')
		return c - '0';
	c |= 0x20; /* the ASCII case bit folds A-F onto a-f */
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return 16;
}

constexpr bool is_hex_prefix(const char *s)
{
	return s[0] == '0' && (s[1] | 0x20) == 'x';
}

} // namespace

extern "C" {

const char *_parse_integer_fixup_radix(const char *s, unsigned int *base)
{
	if (*base == 0) {
		/* "0x" selects hexadecimal only when a digit follows, so "0x"
		 * alone is an octal zero followed by an "x". */
		if (s[0] == '0') {
			if ((s[1] | 0x20) == 'x' && digit_value(s[2]) < 16)
				*base = 16;
			else
				*base = 8;
		} else {
			*base = 10;
		}
	}
	/* An explicit base 16 skips the prefix even without a digit after it. */
	if (*base == 16 && is_hex_prefix(s))
		s += 2;
	return s;
}

unsigned int _parse_integer_limit(const char *s, unsigned int base, unsigned long long *p,
				  size_t max_chars)
{
	unsigned long long res = 0;
	unsigned int rv = 0;

	while (max_chars--) {
		unsigned int val = digit_value(*s);

		if (val >= base)
			break;
		/* Only a value with one of its top 4 bits set can overflow by
		 * one more digit (bases are at most 16). */
		if (unlikely(res & (~0ULL << 60))) {
			if (res > (ULLONG_MAX - val) / base)
				rv |= KSTRTOX_OVERFLOW;
		}
		res = res * base + val; /* wraps; the overflow bit says so */
		rv++;
		s++;
	}
	*p = res;
	return rv;
}

unsigned int _parse_integer(const char *s, unsigned int base, unsigned long long *p)
{
	return _parse_integer_limit(s, base, p, INT_MAX);
}

} // extern "C"

namespace {

/* The whole string must be digits, optionally followed by one newline. */
int _kstrtoull(const char *s, unsigned int base, unsigned long long *res)
{
	unsigned long long value;
	unsigned int rv;

	s = _parse_integer_fixup_radix(s, &base);
	rv = _parse_integer(s, base, &value);
	if (rv & KSTRTOX_OVERFLOW)
		return -ERANGE;
	if (rv == 0)
		return -EINVAL;
	s += rv;
	if (*s == '\n')
		s++;
	if (*s)
		return -EINVAL;
	*res = value;
	return 0;
}

/* Narrow types accept exactly the values that survive a round trip. */
template <typename T>
int kstrto_unsigned(const char *s, unsigned int base, T *res)
{
	unsigned long long tmp;
	int rv = kstrtoull(s, base, &tmp);

	if (rv < 0)
		return rv;
	if (tmp != static_cast<T>(tmp))
		return -ERANGE;
	*res = static_cast<T>(tmp);
	return 0;
}

template <typename T>
int kstrto_signed(const char *s, unsigned int base, T *res)
{
	long long tmp;
	int rv = kstrtoll(s, base, &tmp);

	if (rv < 0)
		return rv;
	if (tmp != static_cast<T>(tmp))
		return -ERANGE;
	*res = static_cast<T>(tmp);
	return 0;
}

} // namespace

extern "C" {

int kstrtoull(const char *s, unsigned int base, unsigned long long *res)
{
	if (s[0] == '+')
		s++;
	return _kstrtoull(s, base, res);
}

int kstrtoll(const char *s, unsigned int base, long long *res)
{
	unsigned long long tmp;
	int rv;

	if (s[0] == '-') {
		rv = _kstrtoull(s + 1, base, &tmp);
		if (rv < 0)
			return rv;
		/* Negated in unsigned arithmetic: a magnitude up to 2^63
		 * gives a value that is zero or negative, so -2^63 itself is
		 * accepted and anything larger is not. */
		if (static_cast<long long>(0 - tmp) > 0)
			return -ERANGE;
		*res = static_cast<long long>(0 - tmp);
	} else {
		rv = kstrtoull(s, base, &tmp);
		if (rv < 0)
			return rv;
		if (static_cast<long long>(tmp) < 0)
			return -ERANGE;
		*res = static_cast<long long>(tmp);
	}
	return 0;
}

int _kstrtoul(const char *s, unsigned int base, unsigned long *res)
{
	return kstrto_unsigned(s, base, res);
}

int _kstrtol(const char *s, unsigned int base, long *res)
{
	return kstrto_signed(s, base, res);
}

int kstrtouint(const char *s, unsigned int base, unsigned int *res)
{
	return kstrto_unsigned(s, base, res);
}

int kstrtoint(const char *s, unsigned int base, int *res)
{
	return kstrto_signed(s, base, res);
}

int kstrtou16(const char *s, unsigned int base, u16 *res)
{
	return kstrto_unsigned(s, base, res);
}

int kstrtos16(const char *s, unsigned int base, s16 *res)
{
	return kstrto_signed(s, base, res);
}

int kstrtou8(const char *s, unsigned int base, u8 *res)
{
	return kstrto_unsigned(s, base, res);
}

int kstrtos8(const char *s, unsigned int base, s8 *res)
{
	return kstrto_signed(s, base, res);
}

/* Only the first one or two bytes are looked at, so "yes", "on\n" and
 * "offline" all parse. */
int kstrtobool(const char *s, bool *res)
{
	if (!s)
		return -EINVAL;

	switch (s[0]) {
	case 'y':
	case 'Y':
	case '1':
		*res = true;
		return 0;
	case 'n':
	case 'N':
	case '0':
		*res = false;
		return 0;
	case 'o':
	case 'O':
		switch (s[1]) {
		case 'n':
		case 'N':
			*res = true;
			return 0;
		case 'f':
		case 'F':
			*res = false;
			return 0;
		default:
			break;
		}
		break;
	default:
		break;
	}
	return -EINVAL;
}

unsigned long long simple_strntoull(const char *startp, size_t max_chars, char **endp,
				    unsigned int base)
{
	const char *cp = _parse_integer_fixup_radix(startp, &base);
	size_t prefix_chars = cp - startp;
	unsigned long long result = 0;

	if (prefix_chars < max_chars) {
		unsigned int rv = _parse_integer_limit(cp, base, &result, max_chars - prefix_chars);

		cp += rv & ~KSTRTOX_OVERFLOW;
	} else {
		/* The prefix alone used up the allowance. */
		cp = startp + max_chars;
		result = 0;
	}
	if (endp)
		*endp = const_cast<char *>(cp);
	return result;
}

unsigned long long simple_strtoull(const char *cp, char **endp, unsigned int base)
{
	return simple_strntoull(cp, INT_MAX, endp, base);
}

unsigned long simple_strtoul(const char *cp, char **endp, unsigned int base)
{
	return simple_strtoull(cp, endp, base);
}

long long simple_strtoll(const char *cp, char **endp, unsigned int base)
{
	/* Negated in unsigned arithmetic, so every value wraps cleanly. */
	if (*cp == '-')
		return static_cast<long long>(0 - simple_strtoull(cp + 1, endp, base));
	return static_cast<long long>(simple_strtoull(cp, endp, base));
}

long simple_strtol(const char *cp, char **endp, unsigned int base)
{
	return simple_strtoll(cp, endp, base);
}

} // extern "C"

namespace {

/*
 * Copies at most what a valid value of T can need (a sign, one binary digit
 * per bit and a newline) into a terminated stack buffer and converts that.
 */
template <typename T, int (*conv)(const char *, unsigned int, T *)>
int kstrto_from_user(const char __user *s, size_t count, unsigned int base, T *res)
{
	char buf[1 + sizeof(T) * 8 + 1 + 1];

	count = min(count, sizeof(buf) - 1);
	if (copy_from_user(buf, s, count))
		return -EFAULT;
	buf[count] = '\0';
	return conv(buf, base, res);
}

} // namespace

extern "C" {

int kstrtoull_from_user(const char __user *s, size_t count, unsigned int base,
			unsigned long long *res)
{
	return kstrto_from_user<unsigned long long, kstrtoull>(s, count, base, res);
}

int kstrtoll_from_user(const char __user *s, size_t count, unsigned int base, long long *res)
{
	return kstrto_from_user<long long, kstrtoll>(s, count, base, res);
}

int kstrtoul_from_user(const char __user *s, size_t count, unsigned int base, unsigned long *res)
{
	return kstrto_from_user<unsigned long, _kstrtoul>(s, count, base, res);
}

int kstrtol_from_user(const char __user *s, size_t count, unsigned int base, long *res)
{
	return kstrto_from_user<long, _kstrtol>(s, count, base, res);
}

int kstrtouint_from_user(const char __user *s, size_t count, unsigned int base, unsigned int *res)
{
	return kstrto_from_user<unsigned int, kstrtouint>(s, count, base, res);
}

int kstrtoint_from_user(const char __user *s, size_t count, unsigned int base, int *res)
{
	return kstrto_from_user<int, kstrtoint>(s, count, base, res);
}

int kstrtou16_from_user(const char __user *s, size_t count, unsigned int base, u16 *res)
{
	return kstrto_from_user<u16, kstrtou16>(s, count, base, res);
}

int kstrtos16_from_user(const char __user *s, size_t count, unsigned int base, s16 *res)
{
	return kstrto_from_user<s16, kstrtos16>(s, count, base, res);
}

int kstrtou8_from_user(const char __user *s, size_t count, unsigned int base, u8 *res)
{
	return kstrto_from_user<u8, kstrtou8>(s, count, base, res);
}

int kstrtos8_from_user(const char __user *s, size_t count, unsigned int base, s8 *res)
{
	return kstrto_from_user<s8, kstrtos8>(s, count, base, res);
}

/* Only the first two bytes are ever examined. */
int kstrtobool_from_user(const char __user *s, size_t count, bool *res)
{
	char buf[4];

	count = min(count, sizeof(buf) - 1);
	if (copy_from_user(buf, s, count))
		return -EFAULT;
	buf[count] = '\0';
	return kstrtobool(buf, res);
}

} // extern "C"
