/* The namespace file system. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: nsfs comes with the kernel file systems. */
extern "C" void nsfs_init(void)
{
}
