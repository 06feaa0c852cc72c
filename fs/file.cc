/* File descriptors. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: No descriptor table exists yet. */
extern "C" long ksys_dup(unsigned int fildes)
{
	return -EBADF;
}

#include <tarel/file.h>

/* Temporary: no descriptor table exists yet, so no descriptor names a
 * file. */
extern "C" unsigned long __fdget_raw(unsigned int fd)
{
	return 0;
}

#include <tarel/fdtable.h>

extern "C" {
unsigned int sysctl_nr_open = NR_OPEN_DEFAULT_MAX;
}
