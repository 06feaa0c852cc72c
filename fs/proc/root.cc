/* The proc file system. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: proc comes with the kernel file systems. */
extern "C" void proc_root_init(void)
{
}
