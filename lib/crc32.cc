/* CRC-32 by slicing: single bytes up to a 4-byte boundary, then 8 bytes per
 * step through eight tables, then the tail bytes.  The tables are computed
 * at compile time from the polynomials. */
#include <tarel/crc32.h>
#include <tarel/export.h>
#include <tarel/unaligned.h>

namespace {

constexpr crc32_table reflected_table(u32 poly)
{
	crc32_table tab{};

	for (u32 i = 0; i < 256; i++) {
		u32 c = i;
		for (int bit = 0; bit < 8; bit++)
			c = (c >> 1) ^ ((c & 1) ? poly : 0);
		tab.t[0][i] = c;
	}
	for (int k = 1; k < 8; k++)
		for (u32 i = 0; i < 256; i++) {
			u32 c = tab.t[k - 1][i];
			tab.t[k][i] = (c >> 8) ^ tab.t[0][c & 0xff];
		}
	return tab;
}

constexpr crc32_table msb_first_table(u32 poly)
{
	crc32_table plain{}, tab{};

	for (u32 i = 0; i < 256; i++) {
		u32 c = i << 24;
		for (int bit = 0; bit < 8; bit++)
			c = (c << 1) ^ ((c & 0x80000000U) ? poly : 0);
		plain.t[0][i] = c;
	}
	for (int k = 1; k < 8; k++)
		for (u32 i = 0; i < 256; i++) {
			u32 c = plain.t[k - 1][i];
			plain.t[k][i] = (c << 8) ^ plain.t[0][c >> 24];
		}
	for (int k = 0; k < 8; k++)
		for (u32 i = 0; i < 256; i++)
			tab.t[k][i] = swab32(plain.t[k][i]);
	return tab;
}

u32 crc32_body(u32 crc, const unsigned char *p, size_t len, const crc32_table &tab)
{
	const u32(*t)[256] = tab.t;

	for (; len && ((unsigned long)p & 3); len--)
		crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xff];
	for (; len >= 8; len -= 8, p += 8) {
		u32 q = crc ^ get_unaligned_le32(p);

		crc = t[7][q & 0xff] ^ t[6][(q >> 8) & 0xff] ^ t[5][(q >> 16) & 0xff] ^ t[4][q >> 24] ^
		      t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
	}
	for (; len; len--)
		crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xff];
	return crc;
}

/* x * y modulo the polynomial, in the reflected representation. */
u32 gf2_multiply(u32 x, u32 y, u32 polynomial)
{
	u32 product = (x & 1) ? y : 0;

	for (int i = 0; i < 31; i++) {
		product = (product >> 1) ^ ((product & 1) ? polynomial : 0);
		x >>= 1;
		product ^= (x & 1) ? y : 0;
	}
	return product;
}

} // namespace

constexpr crc32_table crc32table_le = reflected_table(CRC32_POLY_LE);
constexpr crc32_table crc32ctable_le = reflected_table(CRC32C_POLY_LE);
constexpr crc32_table crc32table_be = msb_first_table(CRC32_POLY_BE);

extern "C" {

u32 crc32_le(u32 crc, const unsigned char *p, size_t len)
{
	return crc32_body(crc, p, len, crc32table_le);
}
EXPORT_SYMBOL(crc32_le);

u32 __crc32c_le(u32 crc, const unsigned char *p, size_t len)
{
	return crc32_body(crc, p, len, crc32ctable_le);
}
EXPORT_SYMBOL(__crc32c_le);

u32 crc32_be(u32 crc, const unsigned char *p, size_t len)
{
	return swab32(crc32_body(swab32(crc), p, len, crc32table_be));
}
EXPORT_SYMBOL(crc32_be);

u32 crc32_generic_shift(u32 crc, size_t len, u32 polynomial)
{
	/* The odd bytes bit by bit, then whole words by squaring x^32. */
	for (unsigned int i = 0; i < (len & 3) * 8; i++)
		crc = (crc >> 1) ^ ((crc & 1) ? polynomial : 0);

	u32 power = polynomial; /* x^32 modulo the polynomial */
	for (size_t n = len >> 2; n;) {
		if (n & 1)
			crc = gf2_multiply(crc, power, polynomial);
		n >>= 1;
		if (n)
			power = gf2_multiply(power, power, polynomial);
	}
	return crc;
}

u32 crc32_le_shift(u32 crc, size_t len)
{
	return crc32_generic_shift(crc, len, CRC32_POLY_LE);
}
EXPORT_SYMBOL(crc32_le_shift);

u32 __crc32c_le_shift(u32 crc, size_t len)
{
	return crc32_generic_shift(crc, len, CRC32C_POLY_LE);
}
EXPORT_SYMBOL(__crc32c_le_shift);

} /* extern "C" */
