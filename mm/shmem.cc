/* Shared memory. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: tmpfs comes with the address-space code. */
extern "C" int shmem_init(void)
{
	return 0;
}
