/* Finding a zero byte in a 64-bit word without testing each byte (the
 * string routines over user memory read whole words).
 *
 * (w + 0xfefefefefefefeff) & ~w & 0x8080808080808080 is non-zero exactly
 * when w holds a zero byte; its lowest set bit is the top bit of the
 * first zero byte (bits of later bytes may be set falsely, never of
 * earlier ones).  Below that bit everything is turned on and shifted to a
 * byte mask of the bytes before the zero, whose count a multiply gathers
 * into the top byte. */
#ifndef _ASM_X86_WORD_AT_A_TIME_H
#define _ASM_X86_WORD_AT_A_TIME_H

#include <tarel/compiler.h>

#define WORD_AT_A_TIME_ONES 0x0101010101010101UL
#define WORD_AT_A_TIME_HIGHS 0x8080808080808080UL

/* Non-zero when w holds a zero byte. */
static __always_inline unsigned long has_zero(unsigned long w)
{
	return (w - WORD_AT_A_TIME_ONES) & ~w & WORD_AT_A_TIME_HIGHS;
}

/* The bytes before the first zero byte, all ones (bits from has_zero). */
static __always_inline unsigned long create_zero_mask(unsigned long bits)
{
	bits = (bits - 1) & ~bits;
	return bits >> 7;
}

/* The number of bytes a mask from create_zero_mask covers. */
static __always_inline unsigned long find_zero(unsigned long mask)
{
	return (mask * 0x0001020304050608UL) >> 56;
}

/* The first n bytes of a word, all ones (n < 8). */
static __always_inline unsigned long aligned_byte_mask(unsigned long n)
{
	return (1UL << (8 * n)) - 1;
}

#endif
