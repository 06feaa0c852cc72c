/* The memory behind per-CPU chunks that live in kernel virtual areas: the
 * chunks made at run time, and the first chunk of the page layout.
 *
 * A run-time chunk takes one kernel virtual area per unit group, placed
 * so that the groups keep the first chunk's distances from each other
 * (pcpu_get_vm_areas); the unit of a processor is then at the chunk's base
 * plus that processor's unit offset, as in the first chunk.  Pages get
 * memory on demand: population allocates a page per unit and page on the
 * processor's node and maps it, depopulation unmaps and frees them.  Each
 * mapped page records its chunk in its index field, which is how a
 * per-CPU pointer finds its chunk when freed. */
#define pr_fmt(fmt) "percpu: " fmt

#include "percpu-internal.h"

#include <asm/page.h>
#include <asm/pgtable.h>
#include <asm/sections.h>
#include <asm/tlbflush.h>
#include <asm/topology.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/gfp.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/memblock.h>
#include <tarel/mm.h>
#include <tarel/mm_types.h>
#include <tarel/panic.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>
#include <tarel/vmalloc.h>
#include <trace/events/percpu.h>

extern "C" {

void *pcpu_mem_zalloc(size_t size, gfp_t gfp)
{
	if (WARN_ON_ONCE(!slab_is_available()))
		return NULL;

	if (size <= PAGE_SIZE)
		return kzalloc(size, gfp);
	return __vmalloc(size, gfp | __GFP_ZERO, PAGE_KERNEL);
}

void pcpu_mem_free(void *ptr)
{
	kvfree(ptr);
}

/* Slot of a processor's page in the shared page array. */
static int pcpu_page_idx(unsigned int cpu, int page_idx)
{
	return pcpu_unit_map[cpu] * pcpu_unit_pages + page_idx;
}

/* One page-pointer array for every unit page of a chunk, allocated on
 * first use and kept: population and depopulation are serialised by
 * pcpu_alloc_mutex, so one array serves them all. */
static struct page **pcpu_get_pages(void)
{
	static struct page **pages;
	size_t pages_size = (size_t)pcpu_nr_units * pcpu_unit_pages * sizeof(pages[0]);

	if (!pages)
		pages = (struct page **)pcpu_mem_zalloc(pages_size, GFP_KERNEL);
	return pages;
}

/* Frees every page of [page_start, page_end) that pages holds, in every
 * unit. */
static void pcpu_free_pages(struct pcpu_chunk *chunk, struct page **pages, int page_start, int page_end)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu) {
		for (int i = page_start; i < page_end; i++) {
			struct page *page = pages[pcpu_page_idx(cpu, i)];

			if (page)
				__free_page(page);
		}
	}
}

/* A page per unit and page of the range, each on its processor's node.
 * On failure nothing stays allocated. */
static int pcpu_alloc_pages(struct pcpu_chunk *chunk, struct page **pages, int page_start, int page_end,
			    gfp_t gfp)
{
	unsigned int cpu, tcpu;
	int i;

	gfp |= __GFP_HIGHMEM;

	for_each_possible_cpu(cpu) {
		for (i = page_start; i < page_end; i++) {
			struct page **pagep = &pages[pcpu_page_idx(cpu, i)];

			*pagep = alloc_pages_node(cpu_to_node(cpu), gfp, 0);
			if (!*pagep)
				goto err;
		}
	}
	return 0;

err:
	while (--i >= page_start)
		__free_page(pages[pcpu_page_idx(cpu, i)]);

	for_each_possible_cpu(tcpu) {
		if (tcpu == cpu)
			break;
		for (i = page_start; i < page_end; i++)
			__free_page(pages[pcpu_page_idx(tcpu, i)]);
	}
	return -ENOMEM;
}

static void pcpu_set_page_chunk(struct page *page, struct pcpu_chunk *chunk)
{
	page->index = (unsigned long)chunk;
}

/* Unmapping without a TLB flush: the caller flushes, or relies on the
 * lazy purge of vmalloc space flushing before the addresses are reused. */
static void __pcpu_unmap_pages(unsigned long addr, int nr_pages)
{
	unmap_kernel_range_noflush(addr, (unsigned long)nr_pages << PAGE_SHIFT);
}

static int pcpu_map_pages(struct pcpu_chunk *chunk, struct page **pages, int page_start, int page_end)
{
	unsigned int cpu, tcpu;
	int err;

	for_each_possible_cpu(cpu) {
		err = map_kernel_range_noflush(pcpu_chunk_addr(chunk, cpu, page_start),
					       (unsigned long)(page_end - page_start) << PAGE_SHIFT,
					       PAGE_KERNEL, &pages[pcpu_page_idx(cpu, page_start)]);
		if (err < 0)
			goto err;

		for (int i = page_start; i < page_end; i++)
			pcpu_set_page_chunk(pages[pcpu_page_idx(cpu, i)], chunk);
	}
	return 0;

err:
	for_each_possible_cpu(tcpu) {
		if (tcpu == cpu)
			break;
		__pcpu_unmap_pages(pcpu_chunk_addr(chunk, tcpu, page_start), page_end - page_start);
	}
	/* The fill leaves the pages it mapped before the fault in place, and
	 * they are about to be freed: unmap those of the failing unit, and
	 * only those (an entry in the way is not ours to clear). */
	for (int i = page_start; i < page_end; i++) {
		unsigned long addr = pcpu_chunk_addr(chunk, cpu, i);

		if (vmalloc_to_page((void *)addr) == pages[pcpu_page_idx(cpu, i)])
			__pcpu_unmap_pages(addr, 1);
	}
	flush_tlb_kernel_range(pcpu_chunk_addr(chunk, pcpu_low_unit_cpu, page_start),
			       pcpu_chunk_addr(chunk, pcpu_high_unit_cpu, page_end));
	return err;
}

/* Gives pages [page_start, page_end) memory in every unit.  Under
 * pcpu_alloc_mutex; may sleep as gfp allows. */
int pcpu_populate_chunk(struct pcpu_chunk *chunk, int page_start, int page_end, gfp_t gfp)
{
	struct page **pages = pcpu_get_pages();

	if (!pages)
		return -ENOMEM;

	if (pcpu_alloc_pages(chunk, pages, page_start, page_end, gfp))
		return -ENOMEM;

	if (pcpu_map_pages(chunk, pages, page_start, page_end)) {
		pcpu_free_pages(chunk, pages, page_start, page_end);
		return -ENOMEM;
	}
	return 0;
}

/* Takes the memory of pages [page_start, page_end), which hold no
 * allocation, from every unit.  Under pcpu_alloc_mutex. */
void pcpu_depopulate_chunk(struct pcpu_chunk *chunk, int page_start, int page_end)
{
	struct page **pages = pcpu_get_pages();
	unsigned int cpu;

	/* Population made the array; nothing can be populated without it. */
	BUG_ON(!pages);
	/* An immutable chunk's pages are its owner's, never the allocator's. */
	WARN_ON(chunk->immutable);

	for_each_possible_cpu(cpu) {
		for (int i = page_start; i < page_end; i++) {
			struct page *page = vmalloc_to_page((void *)pcpu_chunk_addr(chunk, cpu, i));
			WARN_ON(!page);
			pages[pcpu_page_idx(cpu, i)] = page;
		}
		__pcpu_unmap_pages(pcpu_chunk_addr(chunk, cpu, page_start), page_end - page_start);
	}

	pcpu_free_pages(chunk, pages, page_start, page_end);
}

/* A new chunk, entirely free with no page populated, in fresh kernel
 * virtual areas.  Under pcpu_alloc_mutex. */
struct pcpu_chunk *pcpu_create_chunk(gfp_t gfp)
{
	struct pcpu_chunk *chunk;
	struct vm_struct **vms;

	chunk = pcpu_alloc_chunk(gfp);
	if (!chunk)
		return NULL;

	vms = pcpu_get_vm_areas(pcpu_group_offsets, pcpu_group_sizes, pcpu_nr_groups, pcpu_atom_size);
	if (!vms) {
		pcpu_free_chunk(chunk);
		return NULL;
	}

	chunk->data = vms;
	chunk->base_addr = (char *)vms[0]->addr - pcpu_group_offsets[0];
	trace_percpu_create_chunk(chunk->base_addr);
	return chunk;
}

/* Releases a chunk whose pages are all depopulated, with its areas. */
void pcpu_destroy_chunk(struct pcpu_chunk *chunk)
{
	if (!chunk)
		return;
	if (chunk->data)
		pcpu_free_vm_areas((struct vm_struct **)chunk->data, pcpu_nr_groups);
	pcpu_free_chunk(chunk);
}

struct page *pcpu_addr_to_page(void *addr)
{
	return vmalloc_to_page(addr);
}

/* A first-chunk address of the embedded layout is in the direct map (or
 * the image); everything else, a first chunk of the page layout too, is
 * in vmalloc space and translates through its page. */
phys_addr_t per_cpu_ptr_to_phys(void *addr)
{
	unsigned long va = (unsigned long)addr;
	unsigned long first_low = (unsigned long)pcpu_base_addr + pcpu_unit_offsets[pcpu_low_unit_cpu];
	unsigned long first_high = (unsigned long)pcpu_base_addr + pcpu_unit_offsets[pcpu_high_unit_cpu] +
				   ((unsigned long)pcpu_unit_pages << PAGE_SHIFT);
	bool in_first_chunk = false;
	unsigned int cpu;
	struct page *page;

	/* The units of the possible processors may lie far apart with holes
	 * between them: check each, once the address is in their span. */
	if (va >= first_low && va < first_high) {
		for_each_possible_cpu(cpu) {
			unsigned long start = per_cpu_offset(cpu) + (unsigned long)__per_cpu_start;

			if (va >= start && va < start + (unsigned long)pcpu_unit_size) {
				in_first_chunk = true;
				break;
			}
		}
	}

	if (in_first_chunk && !is_vmalloc_addr(addr)) {
		if (va >= __START_KERNEL_map)
			return __pa_symbol(va);
		return __pa(va);
	}

	page = pcpu_addr_to_page(addr);
	if (WARN_ON_ONCE(!page))
		return 0;
	return PFN_PHYS(page_to_pfn(page)) + offset_in_page(va);
}

/* The page layout: every unit page is a single page of boot memory on its
 * processor's node, mapped into one early kernel virtual area.  Used where
 * the embedded layout cannot be (units spread too wide for vmalloc space)
 * or when chosen with "percpu_alloc=page". */
int __init pcpu_page_first_chunk(size_t reserved_size, pcpu_fc_alloc_fn_t alloc_fn, pcpu_fc_free_fn_t free_fn,
				 pcpu_fc_populate_pte_fn_t populate_pte_fn)
{
	static struct vm_struct vm;
	struct pcpu_alloc_info *ai;
	char psize_str[16];
	int unit_pages, nr_cpus = (int)num_possible_cpus();
	size_t pages_size;
	struct page **pages;
	int unit, i, j, rc, upa, nr_g0_units;

	snprintf(psize_str, sizeof(psize_str), "%luK", PAGE_SIZE >> 10);

	ai = pcpu_build_alloc_info(reserved_size, 0, PAGE_SIZE, NULL);
	if (IS_ERR(ai))
		return (int)PTR_ERR(ai);
	BUG_ON(ai->nr_groups != 1);
	upa = (int)(ai->alloc_size / ai->unit_size);
	nr_g0_units = roundup(nr_cpus, upa);
	if (WARN_ON(ai->groups[0].nr_units != nr_g0_units)) {
		pcpu_free_alloc_info(ai);
		return -EINVAL;
	}

	unit_pages = (int)(ai->unit_size >> PAGE_SHIFT);

	pages_size = PFN_ALIGN((size_t)unit_pages * nr_cpus * sizeof(pages[0]));
	pages = (struct page **)memblock_virt_alloc(pages_size, 0);

	/* Unit u serves the processor in its map entry. */
	j = 0;
	for (unit = 0; unit < nr_cpus; unit++) {
		unsigned int cpu = ai->groups[0].cpu_map[unit];

		for (i = 0; i < unit_pages; i++) {
			void *ptr = alloc_fn(cpu, PAGE_SIZE, PAGE_SIZE);

			if (!ptr) {
				pr_warn("failed to allocate %s page for cpu%u\n", psize_str, cpu);
				goto enomem;
			}
			pages[j++] = virt_to_page(ptr);
		}
	}

	vm.flags = VMF_ALLOC;
	vm.size = (unsigned long)nr_cpus * ai->unit_size;
	vm_area_register_early(&vm, PAGE_SIZE);

	for (unit = 0; unit < nr_cpus; unit++) {
		unsigned long unit_addr = (unsigned long)vm.addr + unit * ai->unit_size;

		/* The page tables come from boot memory: the page allocator
		 * that mapping would otherwise use does not run yet. */
		for (i = 0; i < unit_pages; i++)
			populate_pte_fn(unit_addr + ((unsigned long)i << PAGE_SHIFT));

		rc = map_kernel_range_noflush(unit_addr, (unsigned long)unit_pages << PAGE_SHIFT, PAGE_KERNEL,
					      &pages[unit * unit_pages]);
		if (rc < 0)
			panic("failed to map percpu area, err=%d\n", rc);

		memcpy((void *)unit_addr, __per_cpu_load, ai->static_size);
	}

	pr_info("%d %s pages/cpu s%zu r%zu d%zu\n", unit_pages, psize_str, ai->static_size, ai->reserved_size,
		ai->dyn_size);

	rc = pcpu_setup_first_chunk(ai, vm.addr);
	goto out_free_ar;

enomem:
	while (--j >= 0)
		free_fn(page_address(pages[j]), PAGE_SIZE);
	rc = -ENOMEM;
out_free_ar:
	memblock_free(__pa(pages), pages_size);
	pcpu_free_alloc_info(ai);
	return rc;
}

} /* extern "C" */
