/* File descriptors. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: No descriptor table exists yet. */
extern "C" long ksys_dup(unsigned int fildes)
{
	return -EBADF;
}
