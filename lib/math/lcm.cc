/* Least common multiple. */
#include <tarel/export.h>
#include <tarel/gcd.h>
#include <tarel/lcm.h>

extern "C" unsigned long lcm(unsigned long a, unsigned long b)
{
	if (a && b)
		return (a / gcd(a, b)) * b;
	return 0;
}
EXPORT_SYMBOL_GPL(lcm);

extern "C" unsigned long lcm_not_zero(unsigned long a, unsigned long b)
{
	unsigned long l = lcm(a, b);

	if (l)
		return l;
	return b ? b : a;
}
EXPORT_SYMBOL_GPL(lcm_not_zero);
