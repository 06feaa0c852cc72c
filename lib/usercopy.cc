/* The checked block copies between kernel buffers and user memory. */
#include <asm/smap.h>
#include <tarel/export.h>
#include <tarel/string.h>
#include <tarel/uaccess.h>

extern "C" {

unsigned long _copy_from_user(void *to, const void __user *from, unsigned long n)
{
	unsigned long res = n;

	if (likely(access_ok(from, n))) {
		/* No user load before the check is settled. */
		barrier_nospec();
		res = raw_copy_from_user(to, from, n);
	}
	if (unlikely(res))
		memset((char *)to + (n - res), 0, res);
	return res;
}
EXPORT_SYMBOL(_copy_from_user);

unsigned long _copy_to_user(void __user *to, const void *from, unsigned long n)
{
	if (likely(access_ok(to, n)))
		return raw_copy_to_user(to, from, n);
	return n;
}
EXPORT_SYMBOL(_copy_to_user);

} /* extern "C" */
