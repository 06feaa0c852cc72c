/* memremap: kernel addresses for memory-like physical ranges.  Ordinary
 * RAM asked write-back is already mapped (the direct mapping); anything
 * else goes through ioremap with the first requested mode that works.
 * Also the index of device page maps. */

#include <asm/io.h>
#include <asm/page.h>
#include <tarel/bitops.h>
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/io.h>
#include <tarel/ioport.h>
#include <tarel/log2.h>
#include <tarel/memremap.h>
#include <tarel/mm.h>
#include <tarel/mutex.h>
#include <tarel/radix-tree.h>
#include <tarel/rcupdate.h>
#include <tarel/vmalloc.h>

/* The direct-mapping address of RAM, when the range has a memory map and
 * the architecture allows handing RAM out this way. */
static void *try_ram_remap(resource_size_t offset, size_t size, unsigned long flags)
{
	unsigned long pfn = PHYS_PFN(offset);

	if (pfn_valid(pfn) && arch_memremap_can_ram_remap(offset, size, flags))
		return __va(offset);
	return nullptr;
}

/*
 * Maps [offset, offset + size) with the first of the modes in flags that
 * works, tried in the order write-back, write-through, write-combining.
 * A range that is partly RAM is refused, and RAM is refused for any
 * request but a write-back one (a second, differently cached alias of RAM
 * in use is never handed out).  May sleep.
 */
extern "C" void *memremap(resource_size_t offset, size_t size, unsigned long flags)
{
	void *addr = nullptr;

	if (!flags || !size)
		return nullptr;

	int is_ram = region_intersects(offset, size, IORESOURCE_SYSTEM_RAM, IORES_DESC_NONE);
	if (is_ram == REGION_MIXED) {
		WARN_ONCE(1, "memremap attempted on mixed range %pa size: %#lx\n", &offset, (unsigned long)size);
		return nullptr;
	}

	if (flags & MEMREMAP_WB) {
		if (is_ram == REGION_INTERSECTS)
			addr = try_ram_remap(offset, size, flags);
		if (!addr)
			addr = ioremap_cache(offset, size);
	}

	if (!addr && is_ram == REGION_INTERSECTS && flags != MEMREMAP_WB) {
		WARN_ONCE(1, "memremap attempted on ram %pa size: %#lx\n", &offset, (unsigned long)size);
		return nullptr;
	}

	if (!addr && (flags & MEMREMAP_WT))
		addr = ioremap_wt(offset, size);
	if (!addr && (flags & MEMREMAP_WC))
		addr = ioremap_wc(offset, size);
	return addr;
}
EXPORT_SYMBOL(memremap);

extern "C" void memunmap(void *addr)
{
	if (is_vmalloc_addr(addr))
		iounmap(addr);
}
EXPORT_SYMBOL(memunmap);

/*
 * The device page-map index: frame number to the dev_pagemap that owns it,
 * one multi-order entry per naturally aligned power-of-two block of each
 * range.  Written under pgmap_lock, read under RCU; a removal waits for a
 * grace period so that no lookup still holds an entry whose map is going.
 */
static DEFINE_MUTEX(pgmap_lock);
static RADIX_TREE(pgmap_radix, GFP_KERNEL);

extern "C" unsigned long order_at(struct resource *res, unsigned long pgoff)
{
	unsigned long phys_pgoff = PHYS_PFN(res->start) + pgoff;
	unsigned long nr_pages = PHYS_PFN(resource_size(res));

	if (nr_pages <= pgoff)
		return ULONG_MAX;
	/* Aligned at its own start, and no larger than what is left. */
	unsigned long mask = phys_pgoff | rounddown_pow_of_two(nr_pages - pgoff);
	return __ffs(mask);
}

extern "C" void pgmap_radix_release(struct resource *res, unsigned long end_pgoff)
{
	unsigned long pgoff, order;

	mutex_lock(&pgmap_lock);
	foreach_order_pgoff(res, order, pgoff) {
		if (pgoff >= end_pgoff)
			break;
		radix_tree_delete(&pgmap_radix, PHYS_PFN(res->start) + pgoff);
	}
	mutex_unlock(&pgmap_lock);

	synchronize_rcu();
}

extern "C" int pgmap_radix_insert(struct dev_pagemap *pgmap)
{
	struct resource *res = &pgmap->res;
	unsigned long pgoff, order;
	int error = 0;

	mutex_lock(&pgmap_lock);
	foreach_order_pgoff(res, order, pgoff) {
		error = __radix_tree_insert(&pgmap_radix, PHYS_PFN(res->start) + pgoff, order, pgmap);
		if (error)
			break;
	}
	mutex_unlock(&pgmap_lock);

	if (error)
		pgmap_radix_release(res, pgoff);
	return error;
}

extern "C" struct dev_pagemap *get_dev_pagemap(unsigned long pfn, struct dev_pagemap *pgmap)
{
	resource_size_t phys = PFN_PHYS(pfn);

	/* The caller's cached map first: walking many frames of one range
	 * keeps a single reference. */
	if (pgmap) {
		if (phys >= pgmap->res.start && phys <= pgmap->res.end)
			return pgmap;
		put_dev_pagemap(pgmap);
	}

	rcu_read_lock();
	pgmap = static_cast<struct dev_pagemap *>(radix_tree_lookup(&pgmap_radix, pfn));
	if (pgmap && !percpu_ref_tryget_live(pgmap->ref))
		pgmap = nullptr;
	rcu_read_unlock();
	return pgmap;
}
EXPORT_SYMBOL_GPL(get_dev_pagemap);

/* The frames before the first usable descriptor.  The caller has a map. */
extern "C" unsigned long vmem_altmap_offset(struct vmem_altmap *altmap)
{
	return altmap->reserve + altmap->free;
}

extern "C" void vmem_altmap_free(struct vmem_altmap *altmap, unsigned long nr_pfns)
{
	altmap->alloc -= nr_pfns;
}
