/* The sparse memory model: 128-MiB sections, marked present where the
 * firmware reported memory, each with its part of the memory map (in the
 * virtual memory map, so the descriptor of frame n is vmemmap[n]) and its
 * pageblock bitmap.
 *
 * A section's word holds its state in the low bits and, once the map
 * exists, the map's address less the section's first frame's descriptor
 * offset; before that, during start-up, bits 3 and up hold its node. */
#define pr_fmt(fmt) fmt

#include <asm/page.h>
#include <asm/sparsemem.h>
#include <tarel/bitops.h>
#include <tarel/bug.h>
#include <tarel/init.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/memblock.h>
#include <tarel/mm.h>
#include <tarel/mm_types.h>
#include <tarel/mmzone.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/string.h>

/* Descriptors above 16 MiB keep the ISA DMA zone for devices. */
#define MAX_DMA_ADDRESS_PHYS (16UL << 20)
/* Pageblocks of 2 MiB, 4 bits each: 64 per section. */
#define NR_PAGEBLOCK_BITS 4
#define PAGEBLOCK_ORDER 9

extern "C" {
struct mem_section **mem_section;
int __highest_present_section_nr;
}

static void *sparsemap_buf;
static void *sparsemap_buf_end;

/* 4 bits for each of the section's 64 pageblocks: 32 bytes. */
extern "C" unsigned long usemap_size(void)
{
	return BITS_TO_LONGS((PAGES_PER_SECTION >> PAGEBLOCK_ORDER) * NR_PAGEBLOCK_BITS) * sizeof(unsigned long);
}

static_assert((PAGES_PER_SECTION >> PAGEBLOCK_ORDER) * NR_PAGEBLOCK_BITS / 8 == 32,
	      "a section's pageblock bitmap is 32 bytes");

extern "C" bool present_section_nr(unsigned long nr)
{
	if (SECTION_NR_TO_ROOT(nr) >= NR_SECTION_ROOTS || !mem_section)
		return false;
	return present_section(__nr_to_section(nr));
}

/* The number of the section whose descriptor ms is: its root's number
 * times 128 plus its place in the root.  ms must be a descriptor of the
 * table. */
extern "C" unsigned long __section_nr(struct mem_section *ms)
{
	unsigned long root_nr;
	struct mem_section *root = nullptr;

	for (root_nr = 0; root_nr < NR_SECTION_ROOTS; root_nr++) {
		root = __nr_to_section(root_nr * SECTIONS_PER_ROOT);
		if (root && ms >= root && ms < root + SECTIONS_PER_ROOT)
			break;
	}
	BUG_ON(root_nr == NR_SECTION_ROOTS);
	return root_nr * SECTIONS_PER_ROOT + (unsigned long)(ms - root);
}

static int section_nid(unsigned long section_nr)
{
	return (int)(__nr_to_section(section_nr)->section_mem_map >> SECTION_NID_SHIFT);
}

/* Root arrays come from the slab allocator once it works, else from boot
 * memory on the node. */
static struct mem_section *sparse_index_alloc(int nid)
{
	unsigned long array_size = SECTIONS_PER_ROOT * sizeof(struct mem_section);

	if (slab_is_available())
		return (struct mem_section *)kzalloc(array_size, GFP_KERNEL);
	return (struct mem_section *)memblock_virt_alloc_try_nid_nopanic(array_size, 0, 0,
									 MEMBLOCK_ALLOC_ACCESSIBLE, nid);
}

extern "C" int sparse_index_init(unsigned long section_nr, int nid)
{
	unsigned long root = SECTION_NR_TO_ROOT(section_nr);

	if (mem_section[root])
		return -EEXIST;

	struct mem_section *section = sparse_index_alloc(nid);
	if (!section)
		return -ENOMEM;
	mem_section[root] = section;
	return 0;
}

extern "C" void mminit_validate_memmodel_limits(unsigned long *start_pfn, unsigned long *end_pfn)
{
	unsigned long max_sparsemem_pfn = 1UL << (MAX_PHYSMEM_BITS - PAGE_SHIFT);

	if (*start_pfn > max_sparsemem_pfn) {
		if (mminit_loglevel > 0)
			pr_warn("mminit::pfnvalidation Start of range %lu -> %lu exceeds SPARSEMEM max %lu\n",
				*start_pfn, *end_pfn, max_sparsemem_pfn);
		WARN_ON_ONCE(1);
		*start_pfn = max_sparsemem_pfn;
		*end_pfn = max_sparsemem_pfn;
	} else if (*end_pfn > max_sparsemem_pfn) {
		if (mminit_loglevel > 0)
			pr_warn("mminit::pfnvalidation End of range %lu -> %lu exceeds SPARSEMEM max %lu\n",
				*start_pfn, *end_pfn, max_sparsemem_pfn);
		WARN_ON_ONCE(1);
		*end_pfn = max_sparsemem_pfn;
	}
}

static void section_mark_present(struct mem_section *ms, unsigned long section_nr)
{
	if ((int)section_nr > __highest_present_section_nr)
		__highest_present_section_nr = (int)section_nr;
	ms->section_mem_map |= SECTION_MARKED_PRESENT;
}

extern "C" void __init memory_present(int nid, unsigned long start, unsigned long end)
{
	if (!mem_section) {
		unsigned long size = sizeof(struct mem_section *) * NR_SECTION_ROOTS;
		unsigned long align = 64;

		mem_section = (struct mem_section **)memblock_virt_alloc(size, align);
	}

	start &= PAGE_SECTION_MASK;
	mminit_validate_memmodel_limits(&start, &end);
	for (unsigned long pfn = start; pfn < end; pfn += PAGES_PER_SECTION) {
		unsigned long section = pfn_to_section_nr(pfn);

		(void)sparse_index_init(section, nid);
		struct mem_section *ms = __nr_to_section(section);
		if (!ms->section_mem_map) {
			/* The node until the map exists; start-up sections
			 * count as online. */
			ms->section_mem_map = ((unsigned long)nid << SECTION_NID_SHIFT) | SECTION_IS_ONLINE;
			section_mark_present(ms, section);
		}
	}
}

extern "C" void __init sparse_memory_present_with_active_regions(int nid)
{
	unsigned long start_pfn, end_pfn;
	int i, this_nid;

	for_each_mem_pfn_range(i, nid, &start_pfn, &end_pfn, &this_nid)
		memory_present(this_nid, start_pfn, end_pfn);
}

static unsigned long sparse_encode_mem_map(struct page *mem_map, unsigned long pnum)
{
	unsigned long coded_mem_map = (unsigned long)(mem_map - section_nr_to_pfn(pnum));

	BUG_ON(coded_mem_map & ~SECTION_MAP_MASK);
	return coded_mem_map;
}

extern "C" struct page *sparse_decode_mem_map(unsigned long coded_mem_map, unsigned long pnum)
{
	coded_mem_map &= SECTION_MAP_MASK;
	return ((struct page *)coded_mem_map) + section_nr_to_pfn(pnum);
}

static void sparse_init_one_section(struct mem_section *ms, unsigned long pnum, struct page *mem_map,
				    unsigned long *pageblock_bitmap)
{
	ms->section_mem_map &= ~SECTION_MAP_MASK;
	ms->section_mem_map |= sparse_encode_mem_map(mem_map, pnum) | SECTION_HAS_MEM_MAP;
	ms->pageblock_flags = pageblock_bitmap;
}

static unsigned long section_map_size(void)
{
	return ALIGN(sizeof(struct page) * PAGES_PER_SECTION, PMD_SIZE);
}

/* Usage maps preferably inside the section of the node's own descriptor,
 * so that a later removal of other sections does not depend on it. */
static unsigned long *__init sparse_early_usemaps_alloc_pgdat_section(struct pglist_data *pgdat, unsigned long size)
{
	phys_addr_t goal = pgdat ? __pa(pgdat) & (PAGE_SECTION_MASK << PAGE_SHIFT) : 0;
	phys_addr_t limit = goal + (1UL << SECTION_SIZE_BITS);
	int nid = pgdat ? pgdat->node_id : NUMA_NO_NODE;
	void *p;

	p = memblock_virt_alloc_try_nid_nopanic(size, SMP_CACHE_BYTES, goal, limit, nid);
	if (!p)
		p = memblock_virt_alloc_try_nid_nopanic(size, SMP_CACHE_BYTES, goal, MEMBLOCK_ALLOC_ACCESSIBLE, nid);
	return (unsigned long *)p;
}

static void __init check_usemap_section_nr(int nid, unsigned long *usemap)
{
	static unsigned long old_usemap_snr = NR_MEM_SECTIONS;
	static unsigned long old_pgdat_snr = NR_MEM_SECTIONS;
	struct pglist_data *pgdat = NODE_DATA(nid);

	if (!pgdat)
		return;

	unsigned long usemap_snr = pfn_to_section_nr(__pa(usemap) >> PAGE_SHIFT);
	unsigned long pgdat_snr = pfn_to_section_nr(__pa(pgdat) >> PAGE_SHIFT);
	if (usemap_snr == pgdat_snr)
		return;
	if (old_usemap_snr == usemap_snr && old_pgdat_snr == pgdat_snr)
		return;

	old_usemap_snr = usemap_snr;
	old_pgdat_snr = pgdat_snr;

	int usemap_nid = section_nid(usemap_snr);
	if (usemap_nid != nid) {
		pr_info("node %d must be removed before remove section %ld\n", nid, usemap_snr);
		return;
	}
	pr_info("Section %ld and %ld (node %d) have a circular dependency on usemap and pgdat allocations\n",
		usemap_snr, pgdat_snr, nid);
}

static void __init sparse_buffer_init(unsigned long size, int nid)
{
	WARN_ON(sparsemap_buf);
	sparsemap_buf = memblock_virt_alloc_try_nid_raw(size, PAGE_SIZE, MAX_DMA_ADDRESS_PHYS,
							 MEMBLOCK_ALLOC_ACCESSIBLE, nid);
	sparsemap_buf_end = sparsemap_buf ? (char *)sparsemap_buf + size : nullptr;
}

static void __init sparse_buffer_fini(void)
{
	unsigned long size = (char *)sparsemap_buf_end - (char *)sparsemap_buf;

	if (sparsemap_buf && size > 0)
		memblock_free(__pa(sparsemap_buf), size);
	sparsemap_buf = nullptr;
}

extern "C" void *sparse_buffer_alloc(unsigned long size)
{
	void *ptr = nullptr;

	if (sparsemap_buf) {
		ptr = (void *)ALIGN((unsigned long)sparsemap_buf, size);
		if ((char *)ptr + size > (char *)sparsemap_buf_end)
			ptr = nullptr;
		else
			sparsemap_buf = (char *)ptr + size;
	}
	return ptr;
}

extern "C" struct page *sparse_mem_map_populate(unsigned long pnum, int nid, struct vmem_altmap *altmap)
{
	unsigned long start = (unsigned long)pfn_to_page(section_nr_to_pfn(pnum));
	unsigned long end = start + section_map_size();

	if (vmemmap_populate(start, end, nid, altmap))
		return nullptr;
	return (struct page *)start;
}

/* The maps of one node's run of present sections [pnum_begin, pnum_end). */
static void __init sparse_init_nid(int nid, unsigned long pnum_begin, unsigned long pnum_end,
				   unsigned long map_count)
{
	unsigned long pnum, usemap_longs = usemap_size() / sizeof(unsigned long);
	unsigned long *usemap;
	struct page *map;

	usemap = sparse_early_usemaps_alloc_pgdat_section(NODE_DATA(nid), usemap_size() * map_count);
	if (!usemap) {
		pr_err("%s: node[%d] usemap allocation failed", __func__, nid);
		pnum = pnum_begin;
		goto failed;
	}
	sparse_buffer_init(map_count * section_map_size(), nid);
	for (pnum = pnum_begin; pnum < pnum_end; pnum++) {
		if (!present_section_nr(pnum))
			continue;
		map = sparse_mem_map_populate(pnum, nid, nullptr);
		if (!map) {
			pr_err("%s: node[%d] memory map backing failed. Some memory will not be available.",
			       __func__, nid);
			sparse_buffer_fini();
			goto failed;
		}
		check_usemap_section_nr(nid, usemap);
		sparse_init_one_section(__nr_to_section(pnum), pnum, map, usemap);
		usemap += usemap_longs;
	}
	sparse_buffer_fini();
	return;

failed:
	/* What is left of the node is no longer present. */
	for (; pnum < pnum_end; pnum++) {
		if (!present_section_nr(pnum))
			continue;
		__nr_to_section(pnum)->section_mem_map = 0;
	}
}

static unsigned long next_present_section_nr(unsigned long section_nr)
{
	while (++section_nr <= (unsigned long)__highest_present_section_nr) {
		if (present_section_nr(section_nr))
			return section_nr;
	}
	return NR_MEM_SECTIONS;
}

static unsigned long first_present_section_nr(void)
{
	return next_present_section_nr((unsigned long)-1);
}

extern "C" void __init sparse_init(void)
{
	unsigned long pnum_begin = first_present_section_nr();
	unsigned long pnum_end, map_count = 1;

	if (pnum_begin >= NR_MEM_SECTIONS)
		return;

	int nid_begin = section_nid(pnum_begin);

	for (pnum_end = next_present_section_nr(pnum_begin); pnum_end < NR_MEM_SECTIONS;
	     pnum_end = next_present_section_nr(pnum_end)) {
		int nid = section_nid(pnum_end);

		if (nid == nid_begin) {
			map_count++;
			continue;
		}
		sparse_init_nid(nid_begin, pnum_begin, pnum_end, map_count);
		nid_begin = nid;
		pnum_begin = pnum_end;
		map_count = 1;
	}
	sparse_init_nid(nid_begin, pnum_begin, pnum_end, map_count);
	vmemmap_populate_print_last();
}

static void set_section_online(unsigned long start_pfn, unsigned long end_pfn, bool online)
{
	for (unsigned long pfn = start_pfn; pfn < end_pfn; pfn += PAGES_PER_SECTION) {
		unsigned long section_nr = pfn_to_section_nr(pfn);

		if (WARN_ON(!valid_section(__nr_to_section(section_nr))))
			continue;
		struct mem_section *ms = __nr_to_section(section_nr);
		if (online)
			ms->section_mem_map |= SECTION_IS_ONLINE;
		else
			ms->section_mem_map &= ~SECTION_IS_ONLINE;
	}
}

extern "C" void online_mem_sections(unsigned long start_pfn, unsigned long end_pfn)
{
	set_section_online(start_pfn, end_pfn, true);
}

extern "C" void offline_mem_sections(unsigned long start_pfn, unsigned long end_pfn)
{
	set_section_online(start_pfn, end_pfn, false);
}
