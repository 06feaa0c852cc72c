/* Boot command-line helpers: integer lists with ranges, sizes with binary
 * suffixes and comma-separated flag lists.  They parse only the text they
 * are given and keep no state. */
#include <tarel/kernel.h>
#include <tarel/string.h>

extern "C" {

int get_option(char **str, int *pint)
{
	char *cur = *str;

	if (!cur || !*cur)
		return 0;
	/* Stored even when no digit is found: the caller sees 0. */
	*pint = static_cast<int>(simple_strtol(cur, str, 0));
	if (cur == *str)
		return 0;
	if (**str == ',') {
		(*str)++;
		return 2;
	}
	/* A range: the hyphen stays for the caller to see. */
	if (**str == '-')
		return 3;
	return 1;
}

char *get_options(const char *str, int nints, int *ints)
{
	char *cur = const_cast<char *>(str);
	int i = 1; /* next free slot; ints[0] receives the count */

	while (i < nints) {
		int res = get_option(&cur, &ints[i]);

		if (res == 0)
			break;
		if (res == 3) {
			/* a-b: store a .. b-1 while slots remain and leave the
			 * cursor on b, which the next round parses as an
			 * ordinary value, so the range yields a to b inclusive. */
			int lower = ints[i];
			int upper;

			cur++;
			upper = static_cast<int>(simple_strtol(cur, nullptr, 0));
			if (upper < lower)
				break;
			for (int x = lower; x < upper && i < nints; x++)
				ints[i++] = x;
			continue;
		}
		i++;
		if (res == 1)
			break;
	}
	/* The count is the number of slots actually filled: values of a range
	 * that did not fit are dropped.  An array without even the count slot
	 * is not written at all. */
	if (nints > 0)
		ints[0] = i - 1;
	return cur;
}

unsigned long long memparse(const char *ptr, char **retptr)
{
	char *endptr;
	unsigned long long ret = simple_strtoull(ptr, &endptr, 0);

	/* Powers of 1024; each larger suffix shifts once more.  Overflow is
	 * not checked: the callers' sizes are far below 2^64. */
	switch (*endptr) {
	case 'E':
	case 'e':
		ret <<= 10;
		fallthrough;
	case 'P':
	case 'p':
		ret <<= 10;
		fallthrough;
	case 'T':
	case 't':
		ret <<= 10;
		fallthrough;
	case 'G':
	case 'g':
		ret <<= 10;
		fallthrough;
	case 'M':
	case 'm':
		ret <<= 10;
		fallthrough;
	case 'K':
	case 'k':
		ret <<= 10;
		endptr++;
		break;
	default:
		break;
	}
	if (retptr)
		*retptr = endptr;
	return ret;
}

bool parse_option_str(const char *str, const char *option)
{
	size_t len = strlen(option);

	while (*str) {
		/* An item matches when it begins with option and ends there. */
		if (!strncmp(str, option, len)) {
			str += len;
			if (!*str || *str == ',')
				return true;
		}
		while (*str && *str != ',')
			str++;
		if (*str == ',')
			str++;
	}
	return false;
}

} // extern "C"
