/* Glob matching without recursion: one backtrack point, the last '*',
 * is enough, since a later '*' can always take over from an earlier one.
 * Matching is case-sensitive and bytes compare as unsigned values. */
#include <tarel/export.h>
#include <tarel/glob.h>

extern "C" bool glob_match(char const *pat, char const *str)
{
	/* Where to resume after a mismatch: the pattern after the last '*'
	 * and the string position that '*' has swallowed up to. */
	char const *back_pat = nullptr, *back_str = nullptr;

	for (;;) {
		unsigned char c = *str++;
		unsigned char d = *pat++;

		switch (d) {
		case '?':
			if (c == '\0')
				return false;
			break;
		case '*':
			if (*pat == '\0')
				return true;
			back_pat = pat;
			back_str = --str; /* try the empty match first */
			break;
		case '[': {
			bool match = false, inverted = (*pat == '!');
			char const *cls = pat + inverted;
			unsigned char a = *cls++;

			/* The end of the string is no byte: even an inverted
			 * class must not match it and run past the string. */
			if (c == '\0')
				return false;

			/* The first member may be ']'; a class that runs into the
			 * end of the pattern makes the '[' an ordinary byte. */
			do {
				unsigned char b = a;

				if (a == '\0')
					goto literal;
				if (cls[0] == '-' && cls[1] != ']') {
					b = cls[1];
					if (b == '\0')
						goto literal;
					cls += 2;
				}
				match |= (a <= c && c <= b);
			} while ((a = *cls++) != ']');

			if (match == inverted)
				goto backtrack;
			pat = cls;
			break;
		}
		case '\\':
			d = *pat++;
			[[fallthrough]];
		default:
		literal:
			if (c == d) {
				if (d == '\0')
					return true;
				break;
			}
		backtrack:
			if (c == '\0' || !back_pat)
				return false;
			pat = back_pat;
			str = ++back_str;
			break;
		}
	}
}
EXPORT_SYMBOL(glob_match);
