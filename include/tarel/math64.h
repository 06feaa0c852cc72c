/* 64-bit division helpers. */
#ifndef _TAREL_MATH64_H
#define _TAREL_MATH64_H

#include <tarel/types.h>

extern "C" {
/* dividend / divisor by repeated subtraction, for quotients known to be
 * small (cheaper than a division then); the remainder goes to *remainder. */
u32 iter_div_u64_rem(u64 dividend, u32 divisor, u64 *remainder);
}

#endif
