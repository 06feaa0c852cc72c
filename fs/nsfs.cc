/* The namespace file system. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: nsfs comes with the kernel file systems. */
extern "C" void nsfs_init(void)
{
}
