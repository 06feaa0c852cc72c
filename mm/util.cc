/* Allocation helpers shared by the allocators.
 *
 * Temporary: kvmalloc_node falls back to vmalloc, which does not exist
 * yet; until it does, only the slab path is tried. */
#include <linux/export.h>
#include <linux/slab.h>

extern "C" {

void *kvmalloc_node(size_t size, gfp_t flags, int node)
{
	/* Without the full sleeping set the caller cannot take vmalloc's
	 * page-table allocations anyway: a plain slab allocation is all. */
	return kmalloc(size, flags);
}
EXPORT_SYMBOL(kvmalloc_node);

void kvfree(const void *addr)
{
	kfree(addr);
}
EXPORT_SYMBOL(kvfree);

} /* extern "C" */
