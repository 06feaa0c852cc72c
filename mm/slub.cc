/* The slab allocator. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: The slab allocator's start-up comes with it. */
extern "C" void kmem_cache_init(void)
{
}

/* Temporary: The slab allocator's late start-up comes with it. */
extern "C" void kmem_cache_init_late(void)
{
}
