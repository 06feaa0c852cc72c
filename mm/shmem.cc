/* Shared memory. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: tmpfs comes with the address-space code. */
extern "C" int shmem_init(void)
{
	return 0;
}
