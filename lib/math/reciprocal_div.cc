/* Reciprocals of invariant divisors. */
#include <tarel/bitops.h>
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/kernel.h>
#include <tarel/reciprocal_div.h>

/* 2^e in 64 bits: 0 where the true value has no bits in the low 64 (e of
 * 64 or more) or is a fraction (e below 0). */
static u64 pow2_low64(int e)
{
	return (e < 0 || e >= 64) ? 0 : 1ULL << e;
}

extern "C" struct reciprocal_value reciprocal_value(u32 d)
{
	struct reciprocal_value R = {};
	u64 m;
	int l;

	/* There is no reciprocal of 0.  Instead of a division fault here,
	 * a zero multiplier and a total shift of 32 make every quotient 0. */
	if (WARN_ON_ONCE(!d)) {
		R.sh1 = 1;
		R.sh2 = 31;
		return R;
	}

	l = fls(d - 1);
	m = ((1ULL << 32) * (pow2_low64(l) - d));
	m /= d;
	++m;
	R.m = (u32)m;
	R.sh1 = (u8)min(l, 1);
	R.sh2 = (u8)max(l - 1, 0);

	return R;
}
EXPORT_SYMBOL(reciprocal_value);

extern "C" struct reciprocal_value_adv reciprocal_value_adv(u32 d, u8 prec)
{
	struct reciprocal_value_adv R = {};
	u32 l, post_shift;
	u64 mhigh, mlow;

	if (WARN_ON_ONCE(!d))
		return R;

	/* ceil(log2(d)) */
	l = fls(d - 1);
	/* Divisors above 2^31 need 2^64 below, which does not fit: the low
	 * 64 bits are used and the caller handles such divisors itself. */
	WARN(l == 32, "ceil(log2(0x%08x)) == 32, %s doesn't support such divisor", d, __func__);
	post_shift = l;
	mlow = pow2_low64(32 + l) / d;
	mhigh = (pow2_low64(32 + l) + pow2_low64(32 + (int)l - prec)) / d;

	for (; post_shift > 0; post_shift--) {
		u64 lo = mlow >> 1, hi = mhigh >> 1;

		if (lo >= hi)
			break;

		mlow = lo;
		mhigh = hi;
	}

	R.m = (u32)mhigh;
	R.sh = (u8)post_shift;
	R.exp = (u8)l;
	R.is_wide_m = mhigh > U32_MAX;

	return R;
}
EXPORT_SYMBOL(reciprocal_value_adv);
