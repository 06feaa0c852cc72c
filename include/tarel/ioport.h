/* The I/O resource tree: which ranges of the physical memory space and of
 * the x86 port space belong to what.  Two roots, iomem_resource and
 * ioport_resource; a node's children form a list through sibling, in
 * ascending order and never overlapping, and every child lies within its
 * parent.  Every operation takes resource_lock (a sleeping reader-writer
 * lock in this configuration), so none may be called where sleeping is
 * forbidden, except reserve_region_with_split at start-up. */
#ifndef _TAREL_IOPORT_H
#define _TAREL_IOPORT_H

#include <tarel/compiler.h>
#include <tarel/types.h>

/* One range, both ends inclusive. */
struct resource {
	resource_size_t start;
	resource_size_t end;
	const char *name;
	unsigned long flags;
	unsigned long desc;
	struct resource *parent, *sibling, *child;
};

/* flags: bits 0-7 are bus-specific, then the type and the attributes. */
#define IORESOURCE_BITS 0x000000ff

#define IORESOURCE_TYPE_BITS 0x00001f00
#define IORESOURCE_IO 0x00000100
#define IORESOURCE_MEM 0x00000200
#define IORESOURCE_REG 0x00000300
#define IORESOURCE_IRQ 0x00000400
#define IORESOURCE_DMA 0x00000800
#define IORESOURCE_BUS 0x00001000

#define IORESOURCE_PREFETCH 0x00002000
#define IORESOURCE_READONLY 0x00004000
#define IORESOURCE_CACHEABLE 0x00008000
#define IORESOURCE_RANGELENGTH 0x00010000
#define IORESOURCE_SHADOWABLE 0x00020000

#define IORESOURCE_SIZEALIGN 0x00040000
#define IORESOURCE_STARTALIGN 0x00080000

#define IORESOURCE_MEM_64 0x00100000
#define IORESOURCE_WINDOW 0x00200000
/* Shared by time multiplexing: a muxed claimer waits for the holder. */
#define IORESOURCE_MUXED 0x00400000

#define IORESOURCE_EXT_TYPE_BITS 0x01000000
#define IORESOURCE_SYSRAM 0x01000000

#define IORESOURCE_EXCLUSIVE 0x08000000
#define IORESOURCE_DISABLED 0x10000000
/* Not assigned yet. */
#define IORESOURCE_UNSET 0x20000000
#define IORESOURCE_AUTO 0x40000000
/* Claimed by a driver or reserved, as opposed to a hardware range that may
 * contain claims. */
#define IORESOURCE_BUSY 0x80000000

#define IORESOURCE_SYSTEM_RAM (IORESOURCE_MEM | IORESOURCE_SYSRAM)

/* Descriptors. */
enum {
	IORES_DESC_NONE = 0,
	IORES_DESC_CRASH_KERNEL = 1,
	IORES_DESC_ACPI_TABLES = 2,
	IORES_DESC_ACPI_NV_STORAGE = 3,
	IORES_DESC_PERSISTENT_MEMORY = 4,
	IORES_DESC_PERSISTENT_MEMORY_LEGACY = 5,
	IORES_DESC_DEVICE_PRIVATE_MEMORY = 6,
	IORES_DESC_DEVICE_PUBLIC_MEMORY = 7,
};

/* region_intersects results. */
enum {
	REGION_INTERSECTS,
	REGION_DISJOINT,
	REGION_MIXED,
};

#define DEFINE_RES_NAMED(_start, _size, _name, _flags)                           \
	{ .start = (_start), .end = (_start) + (_size) - 1, .name = (_name),     \
	  .flags = (_flags), .desc = IORES_DESC_NONE }
#define DEFINE_RES_IO_NAMED(_start, _size, _name) DEFINE_RES_NAMED((_start), (_size), (_name), IORESOURCE_IO)
#define DEFINE_RES_MEM_NAMED(_start, _size, _name) DEFINE_RES_NAMED((_start), (_size), (_name), IORESOURCE_MEM)

typedef resource_size_t (*resource_alignf)(void *data, const struct resource *res,
					   resource_size_t size, resource_size_t align);

extern "C" {
extern struct resource ioport_resource;
extern struct resource iomem_resource;
/* Whether "iomem=relaxed" was not given. */
extern int strict_iomem_checks;

struct resource *request_resource_conflict(struct resource *root, struct resource *new_);
int request_resource(struct resource *root, struct resource *new_);
int release_resource(struct resource *old);
void release_child_resources(struct resource *r);
void reserve_region_with_split(struct resource *root, resource_size_t start, resource_size_t end,
			       const char *name);
struct resource *insert_resource_conflict(struct resource *parent, struct resource *new_);
int insert_resource(struct resource *parent, struct resource *new_);
void insert_resource_expand_to_fit(struct resource *root, struct resource *new_);
int remove_resource(struct resource *old);
/* The architecture's ranges that allocation must avoid (x86: the BIOS ROM
 * and every memory-map range); shrinks avail in place. */
void arch_remove_reservations(struct resource *avail);
[[nodiscard]] int allocate_resource(struct resource *root, struct resource *new_, resource_size_t size,
				    resource_size_t min, resource_size_t max, resource_size_t align,
				    resource_alignf alignf, void *alignf_data);
struct resource *lookup_resource(struct resource *root, resource_size_t start);
[[nodiscard]] int adjust_resource(struct resource *res, resource_size_t start, resource_size_t size);
resource_size_t resource_alignment(struct resource *res);

struct resource *__request_region(struct resource *parent, resource_size_t start, resource_size_t n,
				  const char *name, int flags);
void __release_region(struct resource *parent, resource_size_t start, resource_size_t n);
int release_mem_region_adjustable(struct resource *parent, resource_size_t start, resource_size_t size);

int walk_iomem_res_desc(unsigned long desc, unsigned long flags, u64 start, u64 end, void *arg,
			int (*func)(struct resource *, void *));
int walk_system_ram_res(u64 start, u64 end, void *arg, int (*func)(struct resource *, void *));
int walk_mem_res(u64 start, u64 end, void *arg, int (*func)(struct resource *, void *));
int walk_system_ram_range(unsigned long start_pfn, unsigned long nr_pages, void *arg,
			  int (*func)(unsigned long, unsigned long, void *));
int page_is_ram(unsigned long pfn);
int region_intersects(resource_size_t start, size_t size, unsigned long flags, unsigned long desc);
int iomem_map_sanity_check(resource_size_t addr, unsigned long size);
int iomem_is_exclusive(u64 addr);
}

static inline resource_size_t resource_size(const struct resource *res)
{
	return res->end - res->start + 1;
}
static inline unsigned long resource_type(const struct resource *res)
{
	return res->flags & IORESOURCE_TYPE_BITS;
}
static inline unsigned long resource_ext_type(const struct resource *res)
{
	return res->flags & IORESOURCE_EXT_TYPE_BITS;
}
/* Whether r1 holds all of r2: same type, neither unassigned. */
static inline bool resource_contains(const struct resource *r1, const struct resource *r2)
{
	if (resource_type(r1) != resource_type(r2))
		return false;
	if (r1->flags & IORESOURCE_UNSET || r2->flags & IORESOURCE_UNSET)
		return false;
	return r1->start <= r2->start && r1->end >= r2->end;
}

/* Busy claims inside the two roots. */
#define request_region(start, n, name) __request_region(&ioport_resource, (start), (n), (name), 0)
#define request_muxed_region(start, n, name)                                     \
	__request_region(&ioport_resource, (start), (n), (name), IORESOURCE_MUXED)
#define request_mem_region(start, n, name) __request_region(&iomem_resource, (start), (n), (name), 0)
#define request_mem_region_exclusive(start, n, name)                             \
	__request_region(&iomem_resource, (start), (n), (name), IORESOURCE_EXCLUSIVE)
#define release_region(start, n) __release_region(&ioport_resource, (start), (n))
#define release_mem_region(start, n) __release_region(&iomem_resource, (start), (n))

#endif
