/* Kernel virtual areas: virtually contiguous memory in the vmalloc window.
 *
 * Every reserved stretch of the window is a vmap_area in one
 * address-ordered tree and list; a stretch with a purpose (vmalloc memory,
 * a vmap of caller pages, an I/O mapping, a per-CPU chunk) also carries a
 * vm_struct.  Unmapped stretches stay reserved until a lazy purge has
 * flushed the TLB for them, so one flush covers many releases. */
#ifndef _TAREL_VMALLOC_H
#define _TAREL_VMALLOC_H

#include <asm/page_64_types.h>
#include <asm/pgtable_64_types.h>
#include <asm/pgtable_types.h>
#include <tarel/compiler.h>
#include <tarel/list.h>
#include <tarel/llist.h>
#include <tarel/rbtree.h>
#include <tarel/types.h>

struct page;
struct notifier_block;

/* vm_struct flags. */
#define VMF_IOREMAP 0x00000001UL	/* I/O mapping; vread/vwrite treat it as a hole */
#define VMF_ALLOC 0x00000002UL		/* pages allocated by vmalloc */
#define VMF_MAP 0x00000004UL		/* caller's pages (vmap) */
#define VMF_USERMAP 0x00000008UL	/* may be mapped into user space */
#define VMF_UNINITIALIZED 0x00000020UL	/* still being filled by __vmalloc_node_range */
#define VMF_NO_GUARD 0x00000040UL	/* no trailing guard page */

/* vmap_area flags. */
#define VAF_LAZY_FREE 0x02UL	/* unmapped, waiting for a purge */
#define VAF_VM_AREA 0x04UL	/* vm points to a vm_struct */

/* Small vm_map_ram requests (up to this many pages) come from per-CPU
 * vmap blocks. */
#define VMAP_MAX_ALLOC 64U

struct vm_struct {
	struct vm_struct *next;	/* early list (vmlist) only */
	void *addr;
	unsigned long size;	/* bytes, guard page included */
	unsigned long flags;
	struct page **pages;
	unsigned int nr_pages;
	phys_addr_t phys_addr;
	const void *caller;
};

struct vmap_area {
	unsigned long va_start;
	unsigned long va_end;	/* [va_start, va_end) */
	unsigned long flags;
	struct rb_node rb_node;	/* address-sorted tree */
	struct list_head list;	/* address-sorted list, RCU-readable */
	struct llist_node purge_list;	/* lazy-purge list */
	struct vm_struct *vm;
	struct rcu_head callback_head;
};

/* The usable bytes of an area: without its guard page. */
static inline size_t get_vm_area_size(const struct vm_struct *area)
{
	if (!(area->flags & VMF_NO_GUARD))
		return area->size - PAGE_SIZE;
	return area->size;
}

/* The lazy-purge threshold for a given number of online processors:
 * 32 MiB of address space per step of the highest set bit of the count.
 * lazy_max_pages() applies it to the processors online now. */
static constexpr unsigned long lazy_max_pages_for_cpus(unsigned int online_cpus)
{
	unsigned int log = 0;

	while (online_cpus) {
		log++;
		online_cpus >>= 1;
	}
	return log * ((32UL << 20) / PAGE_SIZE);
}

extern "C" {

extern bool vmap_initialized;

/* Copies the kernel's vmalloc mappings into every page table. */
void vmalloc_sync_mappings(void);

/* --- Allocation (all may sleep) --- */
void *vmalloc(unsigned long size);
void *vzalloc(unsigned long size);
void *vmalloc_user(unsigned long size);
void *vmalloc_node(unsigned long size, int node);
void *vzalloc_node(unsigned long size, int node);
void *vmalloc_exec(unsigned long size);
void *vmalloc_32(unsigned long size);
void *vmalloc_32_user(unsigned long size);
void *__vmalloc(unsigned long size, gfp_t gfp_mask, pgprot_t prot);
void *__vmalloc_node_range(unsigned long size, unsigned long align, unsigned long start,
			   unsigned long end, gfp_t gfp_mask, pgprot_t prot,
			   unsigned long vm_flags, int node, const void *caller);
void *__vmalloc_node_flags_caller(unsigned long size, int node, gfp_t flags, void *caller);

void vfree(const void *addr);
void vfree_atomic(const void *addr);

/* --- Mapping caller pages --- */
void *vmap(struct page **pages, unsigned int count, unsigned long flags, pgprot_t prot);
void vunmap(const void *addr);
void *vm_map_ram(struct page **pages, unsigned int count, int node, pgprot_t prot);
void vm_unmap_ram(const void *mem, unsigned int count);
void vm_unmap_aliases(void);

/* --- Page-table fill and clear of kernel ranges (no TLB flush unless
 * named otherwise) --- */
int map_kernel_range_noflush(unsigned long start, unsigned long size, pgprot_t prot,
			     struct page **pages);
void unmap_kernel_range_noflush(unsigned long addr, unsigned long size);
void unmap_kernel_range(unsigned long addr, unsigned long size);
int vmap_page_range_noflush(unsigned long start, unsigned long end, pgprot_t prot,
			    struct page **pages);
void vunmap_page_range(unsigned long addr, unsigned long end);

/* --- Areas --- */
struct vm_struct *get_vm_area(unsigned long size, unsigned long flags);
struct vm_struct *get_vm_area_caller(unsigned long size, unsigned long flags,
				     const void *caller);
struct vm_struct *__get_vm_area(unsigned long size, unsigned long flags, unsigned long start,
				unsigned long end);
struct vm_struct *__get_vm_area_caller(unsigned long size, unsigned long flags,
				       unsigned long start, unsigned long end,
				       const void *caller);
struct vm_struct *__get_vm_area_node(unsigned long size, unsigned long align,
				     unsigned long flags, unsigned long start,
				     unsigned long end, int node, gfp_t gfp_mask,
				     const void *caller);
struct vm_struct *find_vm_area(const void *addr);
struct vm_struct *remove_vm_area(const void *addr);
void free_vm_area(struct vm_struct *area);
struct vm_struct *alloc_vm_area(size_t size, pte_t **ptes);
int map_vm_area(struct vm_struct *area, pgprot_t prot, struct page **pages);

/* --- The address-space allocator --- */
struct vmap_area *alloc_vmap_area(unsigned long size, unsigned long align,
				  unsigned long vstart, unsigned long vend, int node,
				  gfp_t gfp_mask);
struct vmap_area *find_vmap_area(unsigned long addr);
void purge_vmap_area_lazy(void);
void set_iounmap_nonlazy(void);
unsigned long lazy_max_pages(void);
int register_vmap_purge_notifier(struct notifier_block *nb);
int unregister_vmap_purge_notifier(struct notifier_block *nb);

/* --- Per-CPU allocator chunks --- */
struct vm_struct **pcpu_get_vm_areas(const unsigned long *offsets, const size_t *sizes,
				     int nr_vms, size_t align);
void pcpu_free_vm_areas(struct vm_struct **vms, int nr_vms);

/* --- Start-up --- */
void vm_area_add_early(struct vm_struct *vm);
void vm_area_register_early(struct vm_struct *vm, size_t align);
void vmalloc_init(void);

/* --- Queries and access --- */
bool is_vmalloc_addr(const void *x);
int is_vmalloc_or_module_addr(const void *x);
struct page *vmalloc_to_page(const void *addr);
unsigned long vmalloc_to_pfn(const void *addr);
long vread(char *buf, char *addr, unsigned long count);
long vwrite(char *buf, char *addr, unsigned long count);

} /* extern "C" */

#endif
