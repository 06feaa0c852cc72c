/* Opening files. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: No file system exists yet: nothing can be opened. */
extern "C" long ksys_open(const char *filename, int flags, unsigned short mode)
{
	return -ENOENT;
}

/* Temporary: No file system exists yet: nothing exists. */
extern "C" long ksys_access(const char *filename, int mode)
{
	return -ENOENT;
}
