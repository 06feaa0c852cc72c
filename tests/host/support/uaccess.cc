/* Host stand-in for the user-memory block copies: the test process's own
 * memory plays user memory.  The range check is the kernel's; a test
 * exercises -EFAULT with addresses past the user limit. */
#include <tarel/uaccess.h>

extern "C" unsigned long _copy_from_user(void *to, const void __user *from, unsigned long n)
{
	if (!access_ok(from, n)) {
		__builtin_memset(to, 0, n);
		return n;
	}
	__builtin_memcpy(to, (const void *)from, n);
	return 0;
}

extern "C" unsigned long _copy_to_user(void __user *to, const void *from, unsigned long n)
{
	if (!access_ok(to, n))
		return n;
	__builtin_memcpy((void *)to, from, n);
	return 0;
}
