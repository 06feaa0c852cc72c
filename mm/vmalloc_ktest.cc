/* In-kernel suite of kernel virtual areas on the real page tables: vmalloc
 * reservations with their guard page, mappings of caller pages (vmap and
 * vm_map_ram, block-served and plain), lazy release and purge, I/O area
 * alignment and page-table preparation, per-CPU congruent areas, and the
 * byte readers over holes.
 *
 * Cases that misuse vfree or vm_map_ram leave their warnings in the log;
 * the boot test ktest_vmalloc checks those lines. */

#include <asm/pgalloc.h>
#include <asm/pgtable.h>
#include <asm/set_memory.h>
#include <tarel/gfp.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/mm.h>
#include <tarel/notifier.h>
#include <tarel/string.h>
#include <tarel/vmalloc.h>
#include <tarel/workqueue.h>

#define VMAP_BLOCK_BYTES (1024UL * PAGE_SIZE)

/* Caller pages for the mapping cases, each filled with its own pattern. */
#define MAX_TEST_PAGES 65
static struct page *test_pages[MAX_TEST_PAGES];

static bool get_test_pages(unsigned int n)
{
	for (unsigned int i = 0; i < n; i++) {
		test_pages[i] = alloc_page(GFP_KERNEL);
		if (!test_pages[i]) {
			while (i--)
				__free_page(test_pages[i]);
			return false;
		}
		memset(page_address(test_pages[i]), 0x10 + i, PAGE_SIZE);
	}
	return true;
}

static void put_test_pages(unsigned int n)
{
	for (unsigned int i = 0; i < n; i++)
		__free_page(test_pages[i]);
}

/* Every page of the mapping is the caller's page, seen both ways. */
static bool mapping_shows_pages(const char *mem, unsigned int n)
{
	for (unsigned int i = 0; i < n; i++) {
		const char *p = mem + i * PAGE_SIZE;

		if (vmalloc_to_page(p) != test_pages[i])
			return false;
		if (p[0] != (char)(0x10 + i) || p[PAGE_SIZE - 1] != (char)(0x10 + i))
			return false;
	}
	/* A write through the mapping lands in the page itself. */
	((char *)mem)[7] = 0x5a;
	return ((char *)page_address(test_pages[0]))[7] == 0x5a;
}

static void vmalloc_one_byte_reserves_page_and_guard(struct ktest_case *tc)
{
	char *p = (char *)vmalloc(1);
	struct vm_struct *area;

	KTEST_ASSERT(tc, p);
	KTEST_EXPECT(tc, is_vmalloc_addr(p));
	KTEST_EXPECT(tc, !((unsigned long)p & (PAGE_SIZE - 1)));

	area = find_vm_area(p);
	KTEST_ASSERT(tc, area);
	KTEST_EXPECT(tc, area->addr == p);
	KTEST_EXPECT_EQ(tc, area->size, 2 * PAGE_SIZE);
	KTEST_EXPECT_EQ(tc, area->nr_pages, 1u);
	KTEST_EXPECT_EQ(tc, get_vm_area_size(area), PAGE_SIZE);
	KTEST_EXPECT(tc, area->flags & VMF_ALLOC);
	KTEST_EXPECT(tc, !(area->flags & VMF_UNINITIALIZED));
	KTEST_EXPECT(tc, area->caller);
	/* Inside the area, the guard page included, the same record answers. */
	KTEST_EXPECT(tc, find_vm_area(p + PAGE_SIZE + 100) == area);

	/* The whole page is usable and is the page on record; the guard page
	 * has nothing behind it. */
	memset(p, 0xa5, PAGE_SIZE);
	KTEST_EXPECT(tc, p[PAGE_SIZE - 1] == (char)0xa5);
	KTEST_EXPECT(tc, vmalloc_to_page(p + 123) == area->pages[0]);
	KTEST_EXPECT_EQ(tc, vmalloc_to_pfn(p), page_to_pfn(area->pages[0]));
	KTEST_EXPECT(tc, !vmalloc_to_page(p + PAGE_SIZE));

	vfree(p);
	KTEST_EXPECT(tc, !find_vm_area(p));
	KTEST_EXPECT(tc, !vmalloc_to_page(p));
}

/* The protection bits of the 4-KiB entry that maps addr. */
static pteval_t pte_bits(const void *addr)
{
	unsigned int level;
	pte_t *pte = lookup_address((unsigned long)addr, &level);

	return pte && level == PG_LEVEL_4K ? pte_flags(*pte) : 0;
}

/* Ordinary areas are data (no execution where the processor can forbid
 * it), vmalloc_exec areas executable; both writable and global. */
static void vmalloc_protections(struct ktest_case *tc)
{
	void *data = vmalloc(PAGE_SIZE);
	void *exec = vmalloc_exec(PAGE_SIZE);
	/* The global bit only where the processor has global pages. */
	const pteval_t common = _PAGE_PRESENT | _PAGE_RW | (_PAGE_GLOBAL & __supported_pte_mask);

	KTEST_ASSERT(tc, data && exec);
	KTEST_EXPECT_EQ(tc, pte_bits(data) & common, common);
	KTEST_EXPECT_EQ(tc, pte_bits(exec) & common, common);
	KTEST_EXPECT_EQ(tc, pte_bits(data) & _PAGE_NX, __supported_pte_mask & _PAGE_NX);
	KTEST_EXPECT(tc, !(pte_bits(exec) & _PAGE_NX));
	vfree(data);
	vfree(exec);
}

/* A large request gets its page array from vmalloc itself, and the flag
 * variants do what they name. */
static void vmalloc_variants(struct ktest_case *tc)
{
	const unsigned long big = 600 * PAGE_SIZE; /* > 512 page pointers */
	char *z = (char *)vzalloc(big);
	char *u = (char *)vmalloc_user(3 * PAGE_SIZE);
	struct vm_struct *area;
	bool zero = true;

	KTEST_ASSERT(tc, z && u);
	area = find_vm_area(z);
	KTEST_ASSERT(tc, area);
	KTEST_EXPECT_EQ(tc, area->nr_pages, 600u);
	KTEST_EXPECT(tc, is_vmalloc_addr(area->pages));
	for (unsigned long i = 0; i < big; i += 64)
		zero &= z[i] == 0;
	KTEST_EXPECT(tc, zero);
	KTEST_EXPECT(tc, vmalloc_to_page(z + big - 1) == area->pages[599]);

	area = find_vm_area(u);
	KTEST_ASSERT(tc, area);
	KTEST_EXPECT(tc, area->flags & VMF_USERMAP);
	KTEST_EXPECT(tc, u[3 * PAGE_SIZE - 1] == 0);

	vfree(z);
	vfree(u);
	KTEST_EXPECT(tc, !find_vm_area(z) && !find_vm_area(u));
}

static void impossible_sizes_fail(struct ktest_case *tc)
{
	static const struct {
		const char *what;
		unsigned long size;
	} cases[] = {
		{ "zero", 0 },
		{ "all address bits", ~0UL },
		{ "wraps when page-aligned", ~0UL - 100 },
		{ "more than the window", VMALLOC_SIZE_TB << 40 },
	};

	for (const auto &c : cases) {
		if (vmalloc(c.size)) {
			ktest_note(tc, "vmalloc of %s succeeded", c.what);
			KTEST_EXPECT(tc, false);
		}
	}
	/* More than all of RAM: refused before any address space is taken. */
	KTEST_EXPECT(tc, !vmalloc((totalram_pages + 1) << PAGE_SHIFT));
	KTEST_EXPECT(tc, !__vmalloc((totalram_pages + 1) << PAGE_SHIFT,
				    GFP_KERNEL | __GFP_NOWARN, PAGE_KERNEL));
	KTEST_EXPECT(tc, !get_vm_area(0, VMF_IOREMAP));
}

/* Misuse of vfree warns and frees nothing; NULL is ignored. */
static void vfree_bad_addresses(struct ktest_case *tc)
{
	char *p = (char *)vmalloc(2 * PAGE_SIZE);
	struct vm_struct *area;

	KTEST_ASSERT(tc, p);
	area = find_vm_area(p);

	vfree(NULL);
	vunmap(NULL);
	vfree(p + 1);			/* not page-aligned */
	vfree(p + PAGE_SIZE);		/* inside the area, not its start */
	KTEST_EXPECT(tc, find_vm_area(p) == area);
	KTEST_EXPECT(tc, vmalloc_to_page(p + PAGE_SIZE) == area->pages[1]);
	p[2 * PAGE_SIZE - 1] = 1;

	vfree(p);
	KTEST_EXPECT(tc, !find_vm_area(p));

	/* Freed once already: nothing left to free, and the caller is told.
	 * Its address range may still wait for a lazy purge; that must not
	 * make it look like an area. */
	ktest_alone quiet;
	unsigned long free_before = ktest_free_pages();
	ktest_log_start();
	vfree(p);
	ktest_log_stop();
	KTEST_EXPECT_EQ(tc, ktest_free_pages(), free_before);
	KTEST_EXPECT(tc, ktest_log_has("Trying to vfree() nonexistent vm area ("));
}

/* In interrupt context the free goes to this CPU's deferred list; a
 * worker of the system workqueue frees the area. */
static void vfree_in_interrupt_is_deferred(struct ktest_case *tc)
{
	char *p = (char *)vmalloc(2 * PAGE_SIZE);
	bool still_mapped;

	KTEST_ASSERT(tc, p);
	preempt_count_add(HARDIRQ_OFFSET);
	vfree(p);
	still_mapped = vmalloc_to_page(p) != NULL;
	preempt_count_sub(HARDIRQ_OFFSET);
	KTEST_EXPECT(tc, still_mapped);

	flush_workqueue(system_wq);
	KTEST_EXPECT(tc, !find_vm_area(p));
	KTEST_EXPECT(tc, !vmalloc_to_page(p));

	/* vfree_atomic always defers. */
	p = (char *)vmalloc(PAGE_SIZE);
	KTEST_ASSERT(tc, p);
	preempt_disable();
	vfree_atomic(p);
	still_mapped = vmalloc_to_page(p) != NULL;
	preempt_enable();
	KTEST_EXPECT(tc, still_mapped);
	flush_workqueue(system_wq);
	KTEST_EXPECT(tc, !find_vm_area(p));
}

static void vmap_and_vunmap(struct ktest_case *tc)
{
	struct vm_struct *area;
	char *mem;

	KTEST_ASSERT(tc, get_test_pages(4));
	mem = (char *)vmap(test_pages, 4, VMF_MAP, PAGE_KERNEL);
	KTEST_ASSERT(tc, mem);
	area = find_vm_area(mem);
	KTEST_ASSERT(tc, area);
	KTEST_EXPECT(tc, area->flags & VMF_MAP);
	KTEST_EXPECT_EQ(tc, area->size, 5 * PAGE_SIZE);
	KTEST_EXPECT(tc, !area->pages);
	KTEST_EXPECT(tc, mapping_shows_pages(mem, 4));

	vunmap(mem);
	KTEST_EXPECT(tc, !find_vm_area(mem));
	KTEST_EXPECT(tc, !vmalloc_to_page(mem));
	/* The pages stay with the caller. */
	KTEST_EXPECT(tc, page_count(test_pages[3]) == 1);
	KTEST_EXPECT(tc, ((char *)page_address(test_pages[3]))[0] == 0x13);

	KTEST_EXPECT(tc, !vmap(test_pages, (unsigned int)totalram_pages + 1, VMF_MAP,
			       PAGE_KERNEL));
	put_test_pages(4);
}

/* Up to 64 pages come from a vmap block, more from a plain area; either
 * way the mapping shows the caller's pages and unmapping removes it. */
static void vm_map_ram_round_trip(struct ktest_case *tc)
{
	static const unsigned int counts[] = { 1, 3, 64, 65 };

	KTEST_ASSERT(tc, get_test_pages(MAX_TEST_PAGES));
	for (unsigned int count : counts) {
		char *mem = (char *)vm_map_ram(test_pages, count, NUMA_NO_NODE, PAGE_KERNEL);

		if (!mem) {
			ktest_note(tc, "vm_map_ram of %u pages failed", count);
			KTEST_EXPECT(tc, false);
			continue;
		}
		if (!mapping_shows_pages(mem, count)) {
			ktest_note(tc, "mapping of %u pages is wrong", count);
			KTEST_EXPECT(tc, false);
		}
		/* Block mappings carry no area record of their own. */
		KTEST_EXPECT(tc, !find_vm_area(mem));
		/* Only count pages are mapped, even when the block hands out a
		 * power of two. */
		if (count == 3)
			KTEST_EXPECT(tc, !vmalloc_to_page(mem + 3 * PAGE_SIZE));
		vm_unmap_ram(mem, count);
		KTEST_EXPECT(tc, !vmalloc_to_page(mem));
		KTEST_EXPECT(tc, !vmalloc_to_page(mem + (count - 1) * PAGE_SIZE));
	}

	/* A 3-page mapping takes 4 pages of its block: the next one starts
	 * 4 pages on, when the block has room. */
	char *a = (char *)vm_map_ram(test_pages, 3, NUMA_NO_NODE, PAGE_KERNEL);
	char *b = (char *)vm_map_ram(test_pages, 1, NUMA_NO_NODE, PAGE_KERNEL);

	KTEST_ASSERT(tc, a && b);
	if (((unsigned long)a & (VMAP_BLOCK_BYTES - 1)) + 4 * PAGE_SIZE < VMAP_BLOCK_BYTES)
		KTEST_EXPECT(tc, b == a + 4 * PAGE_SIZE);
	vm_unmap_ram(a, 3);
	vm_unmap_ram(b, 1);

	/* Nothing to map: a warning and NULL. */
	KTEST_EXPECT(tc, !vm_map_ram(test_pages, 0, NUMA_NO_NODE, PAGE_KERNEL));

	/* Flushing every alias leaves the blocks usable. */
	vm_unmap_aliases();
	a = (char *)vm_map_ram(test_pages, 2, NUMA_NO_NODE, PAGE_KERNEL);
	KTEST_ASSERT(tc, a);
	KTEST_EXPECT(tc, mapping_shows_pages(a, 2));
	vm_unmap_ram(a, 2);
	put_test_pages(MAX_TEST_PAGES);
}

/* Freed areas stay reserved until a purge; after set_iounmap_nonlazy the
 * next free purges at once, and a freed hole below the search cache is
 * found again. */
static void lazy_release_and_purge(struct ktest_case *tc)
{
	struct vmap_area *va;
	char *p, *q, *r;

	purge_vmap_area_lazy();
	p = (char *)vmalloc(PAGE_SIZE);
	KTEST_ASSERT(tc, p);
	vfree(p);
	va = find_vmap_area((unsigned long)p);
	KTEST_ASSERT(tc, va);
	KTEST_EXPECT(tc, va->flags & VAF_LAZY_FREE);
	KTEST_EXPECT(tc, !(va->flags & VAF_VM_AREA));
	KTEST_EXPECT(tc, !find_vm_area(p));

	purge_vmap_area_lazy();
	KTEST_EXPECT(tc, !find_vmap_area((unsigned long)p));

	p = (char *)vmalloc(PAGE_SIZE);
	q = (char *)vmalloc(PAGE_SIZE);
	KTEST_ASSERT(tc, p && q);
	set_iounmap_nonlazy();
	vfree(p);
	KTEST_EXPECT(tc, !find_vmap_area((unsigned long)p));

	/* The cache points past q; the hole p left must still be found. */
	r = (char *)vmalloc(PAGE_SIZE);
	KTEST_ASSERT(tc, r);
	KTEST_EXPECT(tc, r < q);
	vfree(r);
	vfree(q);
	purge_vmap_area_lazy();
}

/* A notifier that releases the area standing in the way, when there is
 * one, and says how many pages it freed. */
static struct vm_struct *blocker;
static int notifier_calls;

static int release_blocker(struct notifier_block *nb, unsigned long action, void *data)
{
	unsigned long *freed = (unsigned long *)data;

	notifier_calls++;
	if (blocker) {
		*freed += blocker->size >> PAGE_SHIFT;
		free_vm_area(blocker);
		blocker = NULL;
	}
	return NOTIFY_OK;
}

static struct notifier_block release_nb = { .notifier_call = release_blocker };

/* In a private two-page stretch there is room for one one-page area and
 * its guard.  A lazily freed area there is purged by the first failure and
 * the retry succeeds; a live one makes the allocator ask the notifiers,
 * and a release they report leads to another purge and a retry. */
static void full_range_purges_then_asks_notifiers(struct ktest_case *tc)
{
	const unsigned long start = VMALLOC_START + (VMALLOC_TOTAL >> 2);
	const unsigned long end = start + 2 * PAGE_SIZE;
	struct vm_struct *a, *b, *c;

	KTEST_ASSERT(tc, !find_vmap_area(start) && !find_vmap_area(end - 1));
	a = __get_vm_area(PAGE_SIZE, VMF_MAP, start, end);
	KTEST_ASSERT(tc, a);
	KTEST_EXPECT_EQ(tc, (unsigned long)a->addr, start);
	free_vm_area(a);
	KTEST_EXPECT(tc, find_vmap_area(start));

	b = __get_vm_area(PAGE_SIZE, VMF_MAP, start, end);
	KTEST_ASSERT(tc, b);
	KTEST_EXPECT_EQ(tc, (unsigned long)b->addr, start);

	KTEST_EXPECT_EQ(tc, register_vmap_purge_notifier(&release_nb), 0);
	blocker = b;
	notifier_calls = 0;
	c = __get_vm_area(PAGE_SIZE, VMF_MAP, start, end);
	KTEST_EXPECT_EQ(tc, notifier_calls, 1);
	KTEST_EXPECT(tc, !blocker);
	KTEST_ASSERT(tc, c);
	KTEST_EXPECT_EQ(tc, (unsigned long)c->addr, start);

	/* Nothing to release: the chain is asked once and the request fails
	 * with its warning. */
	notifier_calls = 0;
	KTEST_EXPECT(tc, !__get_vm_area(PAGE_SIZE, VMF_MAP, start, end));
	KTEST_EXPECT_EQ(tc, notifier_calls, 1);
	KTEST_EXPECT_EQ(tc, unregister_vmap_purge_notifier(&release_nb), 0);

	free_vm_area(c);
	purge_vmap_area_lazy();
	KTEST_EXPECT(tc, !find_vmap_area(start));
}

/* Asking for a table where one is already installed (another thread won
 * the race) keeps the installed one and what it maps. */
static void table_allocation_keeps_installed_tables(struct ktest_case *tc)
{
	char *p = (char *)vmalloc(PAGE_SIZE);
	unsigned long addr = (unsigned long)p;
	struct page *page;
	p4d_t *p4d;
	pud_t *pud;
	pmd_t *pmd;

	KTEST_ASSERT(tc, p);
	page = vmalloc_to_page(p);
	p4d = p4d_offset(pgd_offset_k(addr), addr);
	pud = pud_offset(p4d, addr);
	pmd = pmd_offset(pud, addr);

	const unsigned long p4d_before = p4d_val(*p4d), pud_before = pud_val(*pud),
			    pmd_before = pmd_val(*pmd);
	KTEST_EXPECT_EQ(tc, __pud_alloc(&init_mm, p4d, addr), 0);
	KTEST_EXPECT_EQ(tc, __pmd_alloc(&init_mm, pud, addr), 0);
	KTEST_EXPECT_EQ(tc, __pte_alloc_kernel(pmd, addr), 0);
	KTEST_EXPECT_EQ(tc, p4d_val(*p4d), p4d_before);
	KTEST_EXPECT_EQ(tc, pud_val(*pud), pud_before);
	KTEST_EXPECT_EQ(tc, pmd_val(*pmd), pmd_before);
	KTEST_EXPECT(tc, vmalloc_to_page(p) == page);
	vfree(p);
}

/* I/O areas are aligned to their size's power of two, at most 1 GiB;
 * alloc_vm_area builds the tables and hands out the PTE slots. */
static void ioremap_areas(struct ktest_case *tc)
{
	struct vm_struct *area = get_vm_area(3UL << 20, VMF_IOREMAP);
	pte_t *ptes[2];
	struct page *page;

	KTEST_ASSERT(tc, area);
	KTEST_EXPECT(tc, !((unsigned long)area->addr & ((4UL << 20) - 1)));
	KTEST_EXPECT(tc, area->flags & VMF_IOREMAP);
	free_vm_area(area);

	area = alloc_vm_area(2 * PAGE_SIZE, ptes);
	KTEST_ASSERT(tc, area);
	KTEST_EXPECT(tc, ptes[0] && ptes[1] == ptes[0] + 1);
	KTEST_EXPECT(tc, pte_none(*ptes[0]) && pte_none(*ptes[1]));

	page = alloc_page(GFP_KERNEL | __GFP_ZERO);
	KTEST_ASSERT(tc, page);
	char *mapped = (char *)area->addr + PAGE_SIZE;
	set_pte(ptes[1], pfn_pte(page_to_pfn(page), PAGE_KERNEL));
	KTEST_EXPECT(tc, vmalloc_to_page(mapped) == page);

	/* I/O areas are holes for the byte readers, mapped or not. */
	char buf[16];
	memset(buf, 0x77, sizeof(buf));
	KTEST_EXPECT_EQ(tc, vwrite(buf, mapped, sizeof(buf)), 0);
	KTEST_EXPECT(tc, ((char *)page_address(page))[0] == 0);
	((char *)page_address(page))[0] = 0x42;
	KTEST_EXPECT_EQ(tc, vread(buf, mapped, sizeof(buf)), (long)sizeof(buf));
	KTEST_EXPECT(tc, buf[0] == 0);

	free_vm_area(area);
	KTEST_EXPECT(tc, !vmalloc_to_page(mapped));
	__free_page(page);

	/* A size short of whole pages gets the slots of the pages it
	 * touches, and not one more. */
	pte_t *part[3] = { NULL, NULL, NULL };
	area = alloc_vm_area(PAGE_SIZE + 1, part);
	KTEST_ASSERT(tc, area);
	KTEST_EXPECT(tc, part[0] && part[1] == part[0] + 1);
	KTEST_EXPECT(tc, !part[2]);
	free_vm_area(area);
}

/* vread fills gaps and unmapped parts with zeros and returns the whole
 * count; above every area it returns 0 and leaves the buffer alone. */
static void vread_across_a_hole(struct ktest_case *tc)
{
	static char buf[2 * PAGE_SIZE + 256];
	const unsigned long len = sizeof(buf);
	char *p = (char *)vmalloc(2 * PAGE_SIZE);
	bool ok = true;

	KTEST_ASSERT(tc, p);
	memset(p, 0xa5, 2 * PAGE_SIZE);
	memset(buf, 0xee, len);

	/* 64 bytes before the area (a gap or a guard page), the area, then
	 * its guard page. */
	KTEST_EXPECT_EQ(tc, vread(buf, p - 64, len), (long)len);
	for (unsigned long i = 0; i < len; i++) {
		char want = (i >= 64 && i < 64 + 2 * PAGE_SIZE) ? (char)0xa5 : 0;

		ok &= buf[i] == want;
	}
	KTEST_EXPECT(tc, ok);

	/* Writing covers the area only; the rest of the range is skipped. */
	memset(buf, 0x3c, len);
	KTEST_EXPECT_EQ(tc, vwrite(buf, p - 64, len), (long)len);
	KTEST_EXPECT(tc, p[0] == 0x3c && p[2 * PAGE_SIZE - 1] == 0x3c);

	memset(buf, 0xee, 16);
	KTEST_EXPECT_EQ(tc, vread(buf, (char *)VMALLOC_END + 1, 16), 0);
	KTEST_EXPECT(tc, buf[0] == (char)0xee && buf[15] == (char)0xee);
	/* A range running off the top of the address space is cut there. */
	KTEST_EXPECT_EQ(tc, vread(buf, (char *)~0UL - 7, 16), 0);
	vfree(p);
}

/* Per-CPU areas keep their offsets from one base, placed high in the
 * window, and go back whole. */
static void pcpu_congruent_areas(struct ktest_case *tc)
{
	static const unsigned long offsets[] = { 0, 4UL << 20, 1UL << 20 };
	static const size_t sizes[] = { 1UL << 20, 2UL << 20, 1UL << 20 };
	struct vm_struct **vms;

	vms = pcpu_get_vm_areas(offsets, sizes, 3, PAGE_SIZE);
	KTEST_ASSERT(tc, vms);
	for (int i = 0; i < 3; i++) {
		KTEST_EXPECT(tc, (char *)vms[i]->addr - (char *)vms[0]->addr == (long)offsets[i]);
		KTEST_EXPECT_EQ(tc, vms[i]->size, sizes[i]);
		KTEST_EXPECT(tc, vms[i]->flags & VMF_ALLOC);
		KTEST_EXPECT(tc, find_vm_area(vms[i]->addr) == vms[i]);
		KTEST_EXPECT(tc, (unsigned long)vms[i]->addr + vms[i]->size <= VMALLOC_END);
	}
	/* Placed from the top of the window down, far above ordinary areas. */
	KTEST_EXPECT(tc, (unsigned long)vms[0]->addr > VMALLOC_START + (VMALLOC_TOTAL >> 1));

	void *first = vms[0]->addr;
	pcpu_free_vm_areas(vms, 3);
	KTEST_EXPECT(tc, !find_vm_area(first));
}

static struct ktest_case vmalloc_cases[] = {
	KTEST_CASE(vmalloc_one_byte_reserves_page_and_guard),
	KTEST_CASE(vmalloc_variants),
	KTEST_CASE(vmalloc_protections),
	KTEST_CASE(impossible_sizes_fail),
	KTEST_CASE(vfree_bad_addresses),
	KTEST_CASE(vfree_in_interrupt_is_deferred),
	KTEST_CASE(vmap_and_vunmap),
	KTEST_CASE(vm_map_ram_round_trip),
	/* Before lazy_release_and_purge: set_iounmap_nonlazy there makes
	 * every later free purge at once. */
	KTEST_CASE(full_range_purges_then_asks_notifiers),
	KTEST_CASE(lazy_release_and_purge),
	KTEST_CASE(table_allocation_keeps_installed_tables),
	KTEST_CASE(ioremap_areas),
	KTEST_CASE(vread_across_a_hole),
	KTEST_CASE(pcpu_congruent_areas),
};
KTEST_SUITE(vmalloc, vmalloc_cases);
