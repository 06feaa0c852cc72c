/* User-memory block copies.
 *
 * Temporary stand-in: no user address space exists yet, and neither do
 * the exception-table fix-ups that make a faulting access safe, so every
 * copy fails whole (the callers report -EFAULT).  The x86 copy routines
 * (copy_user_generic and its variants) replace this when user processes
 * arrive. */
#include <tarel/uaccess.h>

extern "C" unsigned long _copy_from_user(void *to, const void __user *from, unsigned long n)
{
	/* The kernel buffer is never left with stale contents. */
	__builtin_memset(to, 0, n);
	return n;
}

extern "C" unsigned long _copy_to_user(void __user *to, const void *from, unsigned long n)
{
	return n;
}
