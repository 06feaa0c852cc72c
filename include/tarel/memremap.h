/* Device page maps: page descriptors for device memory, and the index that
 * finds the dev_pagemap owning a frame. */
#ifndef _TAREL_MEMREMAP_H
#define _TAREL_MEMREMAP_H

#include <tarel/ioport.h>
#include <tarel/percpu-refcount.h>
#include <tarel/types.h>

struct device;
struct page;
struct vm_area_struct;

/*
 * Frames of a device range that hold its own memory map: from base_pfn,
 * reserve frames the driver keeps, then free frames the map may use (alloc
 * of them used so far); the frames after base_pfn + reserve + free have
 * usable descriptors.  base_pfn and reserve never change once set.
 */
struct vmem_altmap {
	unsigned long base_pfn;
	unsigned long reserve;
	unsigned long free;
	unsigned long align;
	unsigned long alloc;
};

enum memory_type {
	MEMORY_DEVICE_PRIVATE = 1,	/* not addressable by the processor */
	MEMORY_DEVICE_PUBLIC,
	MEMORY_DEVICE_FS_DAX,
};

typedef int (*dev_page_fault_t)(struct vm_area_struct *vma, unsigned long addr, const struct page *page,
				unsigned int flags, void *pmdp);
typedef void (*dev_page_free_t)(struct page *page, void *data);

/* One device range with page descriptors, supplied by its driver. */
struct dev_pagemap {
	dev_page_fault_t page_fault;
	dev_page_free_t page_free;
	struct vmem_altmap altmap;
	bool altmap_valid;
	struct resource res;
	struct percpu_ref *ref;	/* keeps the map alive; one per page and user */
	void (*kill)(struct percpu_ref *ref);
	struct device *dev;
	void *data;	/* for page_free */
	enum memory_type type;
};

extern "C" {

/* The map that owns pfn, with a reference on its ref, or NULL (none, or
 * it is being torn down).  A cached map that covers pfn is returned as is;
 * one that does not loses its reference.  Lock-free (RCU). */
struct dev_pagemap *get_dev_pagemap(unsigned long pfn, struct dev_pagemap *pgmap);

/* Records pgmap as the owner of every frame of its res in the index: one
 * entry per naturally aligned power-of-two block.  0 or a negative errno
 * (nothing recorded then).  May sleep. */
[[nodiscard]] int pgmap_radix_insert(struct dev_pagemap *pgmap);
/* Removes the index entries of res below page offset end_pgoff (all with
 * ULONG_MAX), then waits until no lookup can still see them. */
void pgmap_radix_release(struct resource *res, unsigned long end_pgoff);

/* The order of the largest aligned block at page offset pgoff of res, or
 * ULONG_MAX at its end. */
unsigned long order_at(struct resource *res, unsigned long pgoff);

unsigned long vmem_altmap_offset(struct vmem_altmap *altmap);
void vmem_altmap_free(struct vmem_altmap *altmap, unsigned long nr_pfns);

}

static inline void put_dev_pagemap(struct dev_pagemap *pgmap)
{
	if (pgmap)
		percpu_ref_put(pgmap->ref);
}

/* Every block of res in order: pgoff its first page offset, order its
 * size. */
#define foreach_order_pgoff(res, order, pgoff)                                   \
	for (pgoff = 0, order = order_at((res), 0); order < ULONG_MAX;           \
	     pgoff += 1UL << order, order = order_at((res), pgoff))

#endif
