/* Host stand-in for the user-memory block copies: the test process's own
 * memory plays user memory.  The range check is the kernel's; a test
 * exercises -EFAULT with addresses past the user limit, or with a budget
 * of bytes after which every copy faults (tarel_host_user_copy_budget). */
#include <tarel/uaccess.h>

#include "host_services.h"

extern "C" long tarel_host_user_copy_budget;
long tarel_host_user_copy_budget = -1;

/* How many of n bytes the budget lets through; the budget shrinks. */
static unsigned long user_copy_allowance(unsigned long n)
{
	long budget = __atomic_load_n(&tarel_host_user_copy_budget, __ATOMIC_SEQ_CST);

	if (budget < 0)
		return n;
	unsigned long ok = (unsigned long)budget < n ? (unsigned long)budget : n;
	__atomic_store_n(&tarel_host_user_copy_budget, budget - (long)ok, __ATOMIC_SEQ_CST);
	return ok;
}

extern "C" unsigned long _copy_from_user(void *to, const void __user *from, unsigned long n)
{
	if (!access_ok(from, n)) {
		__builtin_memset(to, 0, n);
		return n;
	}
	unsigned long ok = user_copy_allowance(n);
	__builtin_memcpy(to, (const void *)from, ok);
	/* The part not copied reads as zeros, as after a real fault. */
	__builtin_memset((char *)to + ok, 0, n - ok);
	return n - ok;
}

extern "C" unsigned long _copy_to_user(void __user *to, const void *from, unsigned long n)
{
	if (!access_ok(to, n))
		return n;
	unsigned long ok = user_copy_allowance(n);
	__builtin_memcpy((void *)to, from, ok);
	return n - ok;
}
