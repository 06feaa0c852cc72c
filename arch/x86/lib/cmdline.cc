/* Word matching on the raw boot command line.  These run from the earliest
 * start-up code, so they use nothing but the bytes they are given: no
 * character tables, no copies, and never more than the command line's
 * buffer size even when the text is not terminated. */
#include <asm/cmdline.h>
#include <tarel/compiler.h>
#include <tarel/types.h>

namespace {

/* The boot command line's buffer size (COMMAND_LINE_SIZE). */
constexpr int cmdline_size = 2048;

/* Space and every control byte separate words; NUL is tested apart. */
constexpr bool cmdline_isspace(u8 c)
{
	return c <= ' ';
}

int __cmdline_find_option_bool(const char *cmdline, int max_cmdline_size, const char *option)
{
	enum { st_wordstart, st_wordcmp, st_wordskip } state = st_wordstart;
	const char *opptr = nullptr;
	int pos = 0, wstart = 0;

	if (!cmdline)
		return -1;

	while (pos < max_cmdline_size) {
		u8 c = static_cast<u8>(*cmdline++);

		pos++;
		switch (state) {
		case st_wordstart:
			if (!c)
				return 0;
			if (cmdline_isspace(c))
				break;
			state = st_wordcmp;
			opptr = option;
			wstart = pos;
			fallthrough;
		case st_wordcmp:
			if (!*opptr) {
				/* The whole option matched: a match only if the
				 * word ends here too. */
				if (!c || cmdline_isspace(c))
					return wstart;
			} else if (!c) {
				return 0;
			} else if (c == static_cast<u8>(*opptr)) {
				opptr++;
				break;
			}
			state = st_wordskip;
			fallthrough;
		case st_wordskip:
			if (!c)
				return 0;
			if (cmdline_isspace(c))
				state = st_wordstart;
			break;
		}
	}
	return 0; /* the buffer ended before the text did */
}

int __cmdline_find_option(const char *cmdline, int max_cmdline_size, const char *option,
			  char *buffer, int bufsize)
{
	enum { st_wordstart, st_wordcmp, st_wordskip, st_bufcpy } state = st_wordstart;
	const char *opptr = nullptr;
	char *bufptr = buffer;
	int pos = 0, len = -1;

	if (!cmdline)
		return -1;

	while (pos++ < max_cmdline_size) {
		u8 c = static_cast<u8>(*cmdline++);

		if (!c)
			break;
		switch (state) {
		case st_wordstart:
			if (cmdline_isspace(c))
				break;
			state = st_wordcmp;
			opptr = option;
			fallthrough;
		case st_wordcmp:
			if (c == '=' && !*opptr) {
				/* Every occurrence restarts the copy, so the
				 * last one wins. */
				len = 0;
				bufptr = buffer;
				state = st_bufcpy;
				break;
			}
			if (*opptr && c == static_cast<u8>(*opptr)) {
				opptr++;
				break;
			}
			state = st_wordskip;
			fallthrough;
		case st_wordskip:
			if (cmdline_isspace(c))
				state = st_wordstart;
			break;
		case st_bufcpy:
			if (cmdline_isspace(c)) {
				state = st_wordstart;
			} else {
				/* Count every byte, store what fits with room
				 * left for the terminator. */
				if (++len < bufsize)
					*bufptr++ = static_cast<char>(c);
			}
			break;
		}
	}
	if (bufsize > 0)
		*bufptr = '\0';
	return len;
}

} // namespace

extern "C" {

int cmdline_find_option_bool(const char *cmdline, const char *option)
{
	return __cmdline_find_option_bool(cmdline, cmdline_size, option);
}

int cmdline_find_option(const char *cmdline, const char *option, char *buffer, int bufsize)
{
	return __cmdline_find_option(cmdline, cmdline_size, option, buffer, bufsize);
}

} // extern "C"
