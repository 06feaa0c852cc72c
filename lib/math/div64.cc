/* 64-bit division helpers. */
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/math64.h>

extern "C" u32 iter_div_u64_rem(u64 dividend, u32 divisor, u64 *remainder)
{
	u32 ret = 0;

	/* Subtracting 0 would never end. */
	if (WARN_ON_ONCE(!divisor)) {
		*remainder = dividend;
		return 0;
	}

	while (dividend >= divisor) {
		/* Keeps the compiler from turning the loop back into the
		 * division it is meant to avoid. */
		asm("" : "+rm"(dividend));

		dividend -= divisor;
		ret++;
	}

	*remainder = dividend;
	return ret;
}
EXPORT_SYMBOL(iter_div_u64_rem);
