/* Character classes over ISO 8859-1 (Latin-1).
 *
 * Every byte value 0-255 has an entry in `_ctype`, so the tests take any
 * char or int and look only at its low byte: a negative char (a Latin-1
 * letter in a signed char) is classified like its unsigned value. */
#ifndef _TAREL_CTYPE_H
#define _TAREL_CTYPE_H

#include <tarel/compiler.h>
#include <tarel/types.h>

/* Class bits of `_ctype`. */
#define _U 0x01  /* upper case */
#define _L 0x02  /* lower case */
#define _D 0x04  /* digit */
#define _C 0x08  /* control */
#define _P 0x10  /* punctuation */
#define _S 0x20  /* white space (space, tab, CR, LF, VT, FF, no-break space) */
#define _X 0x40  /* hexadecimal letter */
#define _SP 0x80 /* hard space (0x20, 0xA0) */

extern "C" {
extern const unsigned char _ctype[256];
}

static __always_inline unsigned char __ismask(int c)
{
	return _ctype[(unsigned char)c];
}

static inline bool isalnum(int c) { return __ismask(c) & (_U | _L | _D); }
static inline bool isalpha(int c) { return __ismask(c) & (_U | _L); }
static inline bool iscntrl(int c) { return __ismask(c) & _C; }
static inline bool isdigit(int c) { return __ismask(c) & _D; }
static inline bool isgraph(int c) { return __ismask(c) & (_P | _U | _L | _D); }
static inline bool islower(int c) { return __ismask(c) & _L; }
static inline bool isprint(int c) { return __ismask(c) & (_P | _U | _L | _D | _SP); }
static inline bool ispunct(int c) { return __ismask(c) & _P; }
static inline bool isspace(int c) { return __ismask(c) & _S; }
static inline bool isupper(int c) { return __ismask(c) & _U; }
static inline bool isxdigit(int c) { return __ismask(c) & (_D | _X); }
static inline bool isascii(int c) { return (unsigned char)c <= 0x7f; }
static inline unsigned char toascii(int c) { return (unsigned char)c & 0x7f; }
static inline bool isodigit(int c) { return c >= '0' && c <= '7'; }

/* Latin-1 capitals sit exactly 0x20 below their small letters, so one rule
 * lowers both the ASCII and the accented ones. */
static inline unsigned char tolower(int c)
{
	unsigned char ch = (unsigned char)c;

	return isupper(ch) ? (unsigned char)(ch + 0x20) : ch;
}

/* The small sharp s (0xDF) and y with diaeresis (0xFF) have no capital in
 * Latin-1: they stay as they are instead of landing on an unrelated byte. */
static inline unsigned char toupper(int c)
{
	unsigned char ch = (unsigned char)c;

	if (islower(ch) && ch != 0xdf && ch != 0xff)
		return (unsigned char)(ch - 0x20);
	return ch;
}

/* Fast lower case for ASCII letters and digits only (number parsing):
 * sets the 0x20 bit without looking the byte up. */
static inline unsigned char _tolower(int c)
{
	return (unsigned char)(c | 0x20);
}

#endif
