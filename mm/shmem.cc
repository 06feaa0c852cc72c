/* Shared memory. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: tmpfs comes with the address-space code. */
extern "C" int shmem_init(void)
{
	return 0;
}

#include <tarel/pagemap.h>

/* Temporary: tmpfs is not built; no mapping is a shared-memory one. */
extern "C" bool shmem_mapping(struct address_space *mapping)
{
	return false;
}
