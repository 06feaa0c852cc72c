/* The start-up memory allocator.
 *
 * The BIOS memory map is not turned into allocatable regions yet, so there
 * is no start-up memory to hand out: every request fails.  The panicking
 * variant returns NULL too rather than stopping the boot for a memory map
 * that simply is not read yet; its callers keep a NULL check until the
 * allocator replaces this. */
#include <linux/memblock.h>

extern "C" {

void *memblock_virt_alloc(phys_addr_t size, phys_addr_t align)
{
	return nullptr;
}

void *memblock_virt_alloc_nopanic(phys_addr_t size, phys_addr_t align)
{
	return nullptr;
}

} /* extern "C" */
