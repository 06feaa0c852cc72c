/* Kernel virtual areas. */

#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/cpumask.h>
#include <tarel/mm.h>
#include <tarel/start_kernel.h>
#include <tarel/vmalloc.h>

/* Temporary: every entry point below is a placeholder until the area
 * allocator lands in this file; reservations fail and frees do nothing. */
extern "C" {

bool vmap_initialized;

void vmalloc_init(void)
{
}

void *vmalloc(unsigned long size) { return NULL; }
void *vzalloc(unsigned long size) { return NULL; }
void *vmalloc_user(unsigned long size) { return NULL; }
void *vmalloc_node(unsigned long size, int node) { return NULL; }
void *vzalloc_node(unsigned long size, int node) { return NULL; }
void *vmalloc_exec(unsigned long size) { return NULL; }
void *vmalloc_32(unsigned long size) { return NULL; }
void *vmalloc_32_user(unsigned long size) { return NULL; }
void *__vmalloc(unsigned long size, gfp_t gfp_mask, pgprot_t prot) { return NULL; }
void *__vmalloc_node_range(unsigned long size, unsigned long align, unsigned long start,
			   unsigned long end, gfp_t gfp_mask, pgprot_t prot,
			   unsigned long vm_flags, int node, const void *caller)
{
	return NULL;
}
void *__vmalloc_node_flags_caller(unsigned long size, int node, gfp_t flags, void *caller)
{
	return NULL;
}
void vfree(const void *addr) {}
void vfree_atomic(const void *addr) {}
void *vmap(struct page **pages, unsigned int count, unsigned long flags, pgprot_t prot)
{
	return NULL;
}
void vunmap(const void *addr) {}
void *vm_map_ram(struct page **pages, unsigned int count, int node, pgprot_t prot)
{
	return NULL;
}
void vm_unmap_ram(const void *mem, unsigned int count) {}
void vm_unmap_aliases(void) {}
int map_kernel_range_noflush(unsigned long start, unsigned long size, pgprot_t prot,
			     struct page **pages)
{
	return -ENOMEM;
}
void unmap_kernel_range_noflush(unsigned long addr, unsigned long size) {}
void unmap_kernel_range(unsigned long addr, unsigned long size) {}
int vmap_page_range_noflush(unsigned long start, unsigned long end, pgprot_t prot,
			    struct page **pages)
{
	return -ENOMEM;
}
void vunmap_page_range(unsigned long addr, unsigned long end) {}
struct vm_struct *get_vm_area(unsigned long size, unsigned long flags) { return NULL; }
struct vm_struct *get_vm_area_caller(unsigned long size, unsigned long flags, const void *caller)
{
	return NULL;
}
struct vm_struct *__get_vm_area(unsigned long size, unsigned long flags, unsigned long start,
				unsigned long end)
{
	return NULL;
}
struct vm_struct *__get_vm_area_caller(unsigned long size, unsigned long flags,
				       unsigned long start, unsigned long end, const void *caller)
{
	return NULL;
}
struct vm_struct *__get_vm_area_node(unsigned long size, unsigned long align, unsigned long flags,
				     unsigned long start, unsigned long end, int node,
				     gfp_t gfp_mask, const void *caller)
{
	return NULL;
}
struct vm_struct *find_vm_area(const void *addr) { return NULL; }
struct vm_struct *remove_vm_area(const void *addr) { return NULL; }
void free_vm_area(struct vm_struct *area) {}
struct vm_struct *alloc_vm_area(size_t size, pte_t **ptes) { return NULL; }
int map_vm_area(struct vm_struct *area, pgprot_t prot, struct page **pages) { return -ENOMEM; }
struct vmap_area *alloc_vmap_area(unsigned long size, unsigned long align, unsigned long vstart,
				  unsigned long vend, int node, gfp_t gfp_mask)
{
	return (struct vmap_area *)ERR_PTR(-ENOMEM);
}
struct vmap_area *find_vmap_area(unsigned long addr) { return NULL; }
void purge_vmap_area_lazy(void) {}
void set_iounmap_nonlazy(void) {}
unsigned long lazy_max_pages(void) { return lazy_max_pages_for_cpus(num_online_cpus()); }
int register_vmap_purge_notifier(struct notifier_block *nb) { return 0; }
int unregister_vmap_purge_notifier(struct notifier_block *nb) { return 0; }
struct vm_struct **pcpu_get_vm_areas(const unsigned long *offsets, const size_t *sizes,
				     int nr_vms, size_t align)
{
	return NULL;
}
void pcpu_free_vm_areas(struct vm_struct **vms, int nr_vms) {}
void vm_area_add_early(struct vm_struct *vm) {}
void vm_area_register_early(struct vm_struct *vm, size_t align) {}
bool is_vmalloc_addr(const void *x)
{
	unsigned long addr = (unsigned long)x;

	return addr >= VMALLOC_START && addr < VMALLOC_END;
}
int is_vmalloc_or_module_addr(const void *x)
{
	unsigned long addr = (unsigned long)x;

	return is_vmalloc_addr(x) || (addr >= MODULES_VADDR && addr < MODULES_END);
}
struct page *vmalloc_to_page(const void *addr) { return NULL; }
unsigned long vmalloc_to_pfn(const void *addr) { return 0; }
long vread(char *buf, char *addr, unsigned long count) { return 0; }
long vwrite(char *buf, char *addr, unsigned long count) { return 0; }

} /* extern "C" */
