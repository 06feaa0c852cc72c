/* Greatest common divisor by Stein's binary algorithm: shifts and
 * subtractions only. */
#include <tarel/bitops.h>
#include <tarel/export.h>
#include <tarel/gcd.h>

extern "C" unsigned long gcd(unsigned long a, unsigned long b)
{
	/* The common power of two is the lowest set bit of a | b. */
	unsigned long r = a | b;

	if (!a || !b)
		return r;

	b >>= __ffs(b);
	if (b == 1)
		return r & -r;

	for (;;) {
		/* Both odd from here: their difference is even. */
		a >>= __ffs(a);
		if (a == 1)
			return r & -r;
		if (a == b)
			return a << __ffs(r);

		if (a < b) {
			unsigned long t = a;

			a = b;
			b = t;
		}
		a -= b;
	}
}
EXPORT_SYMBOL_GPL(gcd);
