/* Small helpers of the x86 code. */
#include <asm/misc.h>

/* Characters in the decimal form of val, a minus sign included.  Counted
 * in 64 bits, so values of 10^9 and more get their true count too. */
extern "C" int num_digits(int val)
{
	long long v = val;
	long long m = 10;
	int d = 1;

	if (v < 0) {
		d++;
		v = -v;
	}

	while (v >= m) {
		m *= 10;
		d++;
	}
	return d;
}
