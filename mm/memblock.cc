/* The start-up memory allocator.
 *
 * Temporary: the BIOS memory map is not turned into allocatable regions
 * yet, so start-up allocations come from a small static arena behind the
 * allocator's interface.  The memory-map work replaces the arena with the
 * real regions; callers do not change.  What the arena hands out is never
 * given back, like start-up memory that is kept. */
#include <linux/bug.h>
#include <linux/kernel.h>
#include <linux/memblock.h>
#include <linux/string.h>

#define MEMBLOCK_ARENA_SIZE (64 * 1024)

static u8 memblock_arena[MEMBLOCK_ARENA_SIZE] __aligned(4096);
static unsigned long memblock_arena_used;

extern "C" {

void *memblock_virt_alloc_try_nid_nopanic(phys_addr_t size, phys_addr_t align, phys_addr_t min_addr,
					  phys_addr_t max_addr, int nid)
{
	if (!align)
		align = SMP_CACHE_BYTES;
	/* Alignment must be a power of two. */
	if (align & (align - 1))
		return nullptr;
	unsigned long start = ALIGN(memblock_arena_used, (unsigned long)align);
	if (start > MEMBLOCK_ARENA_SIZE || size > MEMBLOCK_ARENA_SIZE - start)
		return nullptr;
	memblock_arena_used = start + size;
	void *p = &memblock_arena[start];
	memset(p, 0, size);
	return p;
}

void *memblock_virt_alloc_try_nid(phys_addr_t size, phys_addr_t align, phys_addr_t min_addr,
				  phys_addr_t max_addr, int nid)
{
	void *p = memblock_virt_alloc_try_nid_nopanic(size, align, min_addr, max_addr, nid);

	if (!p)
		panic("%s: Failed to allocate %llu bytes align=0x%llx nid=%d from=0x%llx max_addr=0x%llx\n",
		      __func__, (unsigned long long)size, (unsigned long long)align, nid,
		      (unsigned long long)min_addr, (unsigned long long)max_addr);
	return p;
}

void *memblock_virt_alloc(phys_addr_t size, phys_addr_t align)
{
	return memblock_virt_alloc_try_nid(size, align, 0, 0, NUMA_NO_NODE);
}

void *memblock_virt_alloc_nopanic(phys_addr_t size, phys_addr_t align)
{
	return memblock_virt_alloc_try_nid_nopanic(size, align, 0, 0, NUMA_NO_NODE);
}

} /* extern "C" */

/* The lowest page frame of usable memory: the memory map sets it. */
extern "C" {
unsigned long min_low_pfn;
}
