/* The proc file system. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: proc comes with the kernel file systems. */
extern "C" void proc_root_init(void)
{
}
