/* Integer square root, digit by digit in base 4. */
#include <tarel/bitops.h>
#include <tarel/export.h>
#include <tarel/math.h>

extern "C" unsigned long int_sqrt(unsigned long x)
{
	unsigned long b, m, y = 0;

	if (x <= 1)
		return x;

	/* m: the highest power of 4 not above x. */
	m = 1UL << (__fls(x) & ~1UL);
	while (m != 0) {
		b = y + m;
		y >>= 1;

		if (x >= b) {
			x -= b;
			y += m;
		}
		m >>= 2;
	}

	return y;
}
EXPORT_SYMBOL(int_sqrt);
