/* Copying a string from user space.
 *
 * Temporary: a byte-at-a-time copy over the block copy; the user-access
 * routines replace it with their word-at-a-time version. */

#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/uaccess.h>

/* The length copied (not counting the NUL), count when no NUL came
 * within count bytes, or -EFAULT. */
extern "C" long strncpy_from_user(char *dst, const char __user *src, long count)
{
	long i;

	if (count <= 0)
		return 0;
	for (i = 0; i < count; i++) {
		char c;

		if (_copy_from_user(&c, src + i, 1))
			return -EFAULT;
		dst[i] = c;
		if (!c)
			return i;
	}
	return count;
}
EXPORT_SYMBOL(strncpy_from_user);
