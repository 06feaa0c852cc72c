/* The character-class table over ISO 8859-1.
 *
 * The table is generated at compile time from the class ranges of Latin-1
 * below, so that each entry follows from a rule a reader can check rather
 * than from 256 hand-typed numbers. */
#include <tarel/ctype.h>
#include <tarel/types.h>

namespace {

constexpr bool in(unsigned c, unsigned lo, unsigned hi)
{
	return c >= lo && c <= hi;
}

constexpr unsigned char classify(unsigned c)
{
	unsigned char m = 0;

	if (in(c, 'A', 'Z') || in(c, 0xc0, 0xd6) || in(c, 0xd8, 0xde))
		m |= _U;
	if (in(c, 'a', 'z') || in(c, 0xdf, 0xf6) || in(c, 0xf8, 0xff))
		m |= _L;
	if (in(c, '0', '9'))
		m |= _D;
	if (in(c, 0x00, 0x1f) || c == 0x7f)
		m |= _C;
	/* ASCII punctuation: the printable bytes that are neither letters,
	 * digits nor the space; Latin-1 adds the signs 0xA1-0xBF and the
	 * multiplication and division signs. */
	if (in(c, 0x21, 0x2f) || in(c, 0x3a, 0x40) || in(c, 0x5b, 0x60) ||
	    in(c, 0x7b, 0x7e) || in(c, 0xa1, 0xbf) || c == 0xd7 || c == 0xf7)
		m |= _P;
	if (in(c, 0x09, 0x0d) || c == 0x20 || c == 0xa0)
		m |= _S;
	if (in(c, 'A', 'F') || in(c, 'a', 'f'))
		m |= _X;
	if (c == 0x20 || c == 0xa0)
		m |= _SP;
	return m;
}

} // namespace

#define CT4(n) classify(n), classify((n) + 1), classify((n) + 2), classify((n) + 3)
#define CT16(n) CT4(n), CT4((n) + 4), CT4((n) + 8), CT4((n) + 12)
#define CT64(n) CT16(n), CT16((n) + 16), CT16((n) + 32), CT16((n) + 48)

extern "C" constexpr unsigned char _ctype[256] = {
	CT64(0x00), CT64(0x40), CT64(0x80), CT64(0xc0),
};

/* A few fixed points of the table, checked when it is built. */
static_assert(_ctype['\t'] == (_C | _S));
static_assert(_ctype[' '] == (_S | _SP));
static_assert(_ctype['a'] == (_L | _X) && _ctype['G'] == _U);
static_assert(_ctype['7'] == _D && _ctype['_'] == _P);
static_assert(_ctype[0x7f] == _C && _ctype[0x80] == 0 && _ctype[0x9f] == 0);
static_assert(_ctype[0xa0] == (_S | _SP));
static_assert(_ctype[0xc4] == _U && _ctype[0xe4] == _L);
static_assert(_ctype[0xd7] == _P && _ctype[0xf7] == _P);
static_assert(_ctype[0xdf] == _L && _ctype[0xff] == _L);
