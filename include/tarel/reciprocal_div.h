/* Division by an invariant divisor through a precomputed reciprocal: one
 * multiplication and shifts instead of a division on every use. */
#ifndef _TAREL_RECIPROCAL_DIV_H
#define _TAREL_RECIPROCAL_DIV_H

#include <tarel/types.h>

/* a / d is t = (a * m) >> 32, then (t + ((a - t) >> sh1)) >> sh2. */
struct reciprocal_value {
	u32 m;
	u8 sh1, sh2;
};

/* The multiplier for a given precision: m (low 32 bits), the post-shift
 * sh, exp = ceil(log2 d), and is_wide_m when the true multiplier needs 33
 * bits (the caller then uses the wide form of the division). */
struct reciprocal_value_adv {
	u32 m;
	u8 sh, exp;
	bool is_wide_m;
};

extern "C" {
struct reciprocal_value reciprocal_value(u32 d);
struct reciprocal_value_adv reciprocal_value_adv(u32 d, u8 prec);
}

static inline u32 reciprocal_divide(u32 a, struct reciprocal_value R)
{
	u32 t = (u32)(((u64)a * R.m) >> 32);

	return (t + ((a - t) >> R.sh1)) >> R.sh2;
}

#endif
