/* Table-driven CRC-32 in three forms: bit-reflected CRC-32 (0xEDB88320),
 * bit-reflected CRC-32C (Castagnoli, 0x82F63B78) and MSB-first CRC-32
 * (0x04C11DB7).  The CRC is taken and returned as is: callers that want
 * the usual CRC pass all ones and invert the result.
 *
 * The shift forms give the CRC after a run of zero bytes in logarithmic
 * time, so the CRC of two adjacent pieces is
 * crc32_le_shift(crc(A), len(B)) ^ crc(B started from 0). */
#ifndef _TAREL_CRC32_H
#define _TAREL_CRC32_H

#include <tarel/types.h>

#define CRC32_POLY_LE 0xedb88320U
#define CRC32C_POLY_LE 0x82f63b78U
#define CRC32_POLY_BE 0x04c11db7U

/* Slicing by 8: table 0 is the byte table, table k the effect of a byte
 * followed by k zero bytes. */
struct crc32_table {
	u32 t[8][256];

	constexpr const u32 *operator[](unsigned int k) const
	{
		return t[k];
	}
};

/* Reflected tables; the MSB-first table is stored byte-swapped so that it
 * runs the reflected loop on a byte-swapped CRC. */
extern const struct crc32_table crc32table_le, crc32ctable_le, crc32table_be;

extern "C" {
u32 crc32_le(u32 crc, const unsigned char *p, size_t len);
u32 __crc32c_le(u32 crc, const unsigned char *p, size_t len);
u32 crc32_be(u32 crc, const unsigned char *p, size_t len);
u32 crc32_le_shift(u32 crc, size_t len);
u32 __crc32c_le_shift(u32 crc, size_t len);
u32 crc32_generic_shift(u32 crc, size_t len, u32 polynomial);
}

#endif
