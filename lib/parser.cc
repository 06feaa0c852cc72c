/* Option-token matching: each table pattern is literal text with %s, %d,
 * %u, %o and %x conversions (and %% for a percent sign); the first entry
 * whose pattern covers the whole string gives the token, and its
 * conversions are handed back as substrings for the typed extractors. */
#include <tarel/ctype.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/kernel.h>
#include <tarel/kstrtox.h>
#include <tarel/parser.h>
#include <tarel/slab.h>
#include <tarel/string.h>

namespace {

/* The extent of a number as the lenient parser reads it; NULL when there
 * is no digit at all (a lone sign or prefix is no number). */
char *number_end(char *s, bool sign, unsigned int base)
{
	char *digits = s, *end;

	if (sign && *digits == '-')
		digits++;
	simple_strtoull(digits, &end, base);
	return end == digits ? nullptr : end;
}

bool match_one(char *s, const char *p, substring_t args[])
{
	int argc = 0;

	if (!p)
		return true;

	for (;;) {
		const char *meta = strchr(p, '%');
		size_t len = (size_t)-1;

		if (!meta)
			return strcmp(p, s) == 0;
		if (strncmp(p, s, meta - p))
			return false;
		s += meta - p;
		p = meta + 1;

		if (isdigit(*p)) {
			len = simple_strtoul(p, const_cast<char **>(&p), 10);
		} else if (*p == '%') {
			if (*s++ != '%')
				return false;
			p++;
			continue;
		}

		if (argc >= MAX_OPT_ARGS)
			return false;
		args[argc].from = s;
		switch (*p++) {
		case 's': {
			size_t str_len = strlen(s);

			if (str_len == 0)
				return false;
			if (len > str_len)
				len = str_len;
			args[argc].to = s + len;
			break;
		}
		case 'd':
			args[argc].to = number_end(s, true, 0);
			break;
		case 'u':
			args[argc].to = number_end(s, false, 0);
			break;
		case 'o':
			args[argc].to = number_end(s, false, 8);
			break;
		case 'x':
			args[argc].to = number_end(s, false, 16);
			break;
		default:
			return false;
		}
		if (!args[argc].to)
			return false;
		s = args[argc].to;
		argc++;
	}
}

/* Parses the substring with the lenient signed parser: bytes after the
 * digits are ignored, a value outside int is -ERANGE. */
int match_number(substring_t *s, int *result, unsigned int base)
{
	char *buf = match_strdup(s);
	char *endp;
	int ret = 0;

	if (!buf)
		return -ENOMEM;
	long long val = simple_strtoll(buf, &endp, base);
	const char *digits = buf + (*buf == '-');
	if (endp == digits || endp == buf)
		ret = -EINVAL;
	else if (val < (long long)INT_MIN || val > (long long)INT_MAX)
		ret = -ERANGE;
	else
		*result = (int)val;
	kfree(buf);
	return ret;
}

} // namespace

extern "C" {

int match_token(char *s, const match_table_t table, substring_t args[])
{
	const struct match_token *p;

	for (p = table; !match_one(s, p->pattern, args); p++)
		;
	return p->token;
}
EXPORT_SYMBOL(match_token);

int match_int(substring_t *s, int *result)
{
	return match_number(s, result, 0);
}
EXPORT_SYMBOL(match_int);

int match_octal(substring_t *s, int *result)
{
	return match_number(s, result, 8);
}
EXPORT_SYMBOL(match_octal);

int match_hex(substring_t *s, int *result)
{
	return match_number(s, result, 16);
}
EXPORT_SYMBOL(match_hex);

int match_u64(substring_t *s, u64 *result)
{
	char *buf = match_strdup(s);
	unsigned long long val;
	int ret;

	if (!buf)
		return -ENOMEM;
	ret = kstrtoull(buf, 0, &val);
	if (!ret)
		*result = val;
	kfree(buf);
	return ret;
}
EXPORT_SYMBOL(match_u64);

/* '?' matches one byte, '*' any run; on a mismatch after a '*' the match
 * restarts one byte further along the string. */
bool match_wildcard(const char *pattern, const char *str)
{
	const char *s = str, *p = pattern;
	bool star = false;

	while (*s) {
		switch (*p) {
		case '?':
			s++;
			p++;
			break;
		case '*':
			star = true;
			str = s;
			if (!*++p)
				return true;
			pattern = p;
			break;
		default:
			if (*s == *p) {
				s++;
				p++;
			} else {
				if (!star)
					return false;
				str++;
				s = str;
				p = pattern;
			}
			break;
		}
	}
	if (*p == '*')
		++p;
	return !*p;
}
EXPORT_SYMBOL(match_wildcard);

size_t match_strlcpy(char *dest, const substring_t *src, size_t size)
{
	size_t ret = src->to - src->from;

	if (size) {
		size_t len = ret >= size ? size - 1 : ret;

		memcpy(dest, src->from, len);
		dest[len] = '\0';
	}
	return ret;
}
EXPORT_SYMBOL(match_strlcpy);

char *match_strdup(const substring_t *s)
{
	return kmemdup_nul(s->from, s->to - s->from, GFP_KERNEL);
}
EXPORT_SYMBOL(match_strdup);

} /* extern "C" */
