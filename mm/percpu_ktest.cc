/* Dynamic per-CPU memory beyond the first chunk: enough page-sized
 * allocations to spill into two chunks made at run time, each usable on
 * every possible processor's copy, with per_cpu_ptr_to_phys naming the
 * page really behind each copy (checked by reading the copy back through
 * the direct mapping); then everything freed, and the balance work
 * keeping one entirely free chunk and giving back the other's pages. */
#include "percpu-internal.h"

#include <asm/page.h>
#include <asm/percpu.h>
#include <asm/sections.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/gfp.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/list.h>
#include <tarel/workqueue.h>
#include <tarel/mm.h>
#include <tarel/percpu.h>
#include <tarel/vmalloc.h>
#include <tarel/workqueue.h>

#define KT_MAX_ALLOCS 2048

static unsigned long *kt_ptrs[KT_MAX_ALLOCS];
static int kt_nr;
static struct pcpu_chunk *kt_chunks[2];

/* The unit address behind a per-CPU pointer, as the chunk search wants
 * it: shifted from the per-CPU origin to the first chunk's base. */
static void *kt_unit_addr(void *ptr)
{
	return (char *)pcpu_base_addr + ((char *)ptr - __per_cpu_start);
}

static struct pcpu_chunk *kt_chunk_of(void *ptr)
{
	return pcpu_chunk_addr_search(kt_unit_addr(ptr));
}

/* The copy's bytes as the physical page behind it holds them. */
static bool kt_phys_matches(struct ktest_case *tc, void *copy, unsigned long pattern)
{
	phys_addr_t phys = per_cpu_ptr_to_phys(copy);

	if (is_vmalloc_addr(copy)) {
		struct page *page = vmalloc_to_page(copy);

		KTEST_EXPECT(tc, page);
		if (!page)
			return false;
		KTEST_EXPECT_EQ(tc, phys, PFN_PHYS(page_to_pfn(page)) + offset_in_page(copy));
	}
	return *(unsigned long *)__va(phys) == pattern;
}

static void spills_into_chunks_usable_on_every_cpu(struct ktest_case *tc)
{
	int nr_chunks = 0;

	/* Settle what earlier suites left for the balance work. */
	flush_work(&pcpu_balance_work);

	for (kt_nr = 0; kt_nr < KT_MAX_ALLOCS && nr_chunks < 2; kt_nr++) {
		auto *p = (unsigned long *)__alloc_percpu(PAGE_SIZE, PAGE_SIZE);

		KTEST_ASSERT(tc, p);
		kt_ptrs[kt_nr] = p;

		struct pcpu_chunk *chunk = kt_chunk_of(p);
		KTEST_ASSERT(tc, chunk);
		if (chunk == pcpu_first_chunk || (nr_chunks && chunk == kt_chunks[0]))
			continue;
		KTEST_EXPECT(tc, chunk != pcpu_reserved_chunk);
		KTEST_EXPECT(tc, !chunk->immutable);
		KTEST_EXPECT(tc, chunk->data);
		kt_chunks[nr_chunks++] = chunk;
	}
	KTEST_ASSERT(tc, nr_chunks == 2);

	/* Every allocation, first chunk or not: zeroed on every copy, each
	 * copy its own, and its physical address the page behind it. */
	for (int i = 0; i < kt_nr; i++) {
		unsigned int cpu;

		for_each_possible_cpu(cpu) {
			unsigned long *copy = per_cpu_ptr(kt_ptrs[i], cpu);

			KTEST_EXPECT_EQ(tc, copy[0], 0UL);
			KTEST_EXPECT_EQ(tc, copy[PAGE_SIZE / sizeof(long) - 1], 0UL);
			copy[0] = ((unsigned long)i << 16) | cpu;
			copy[PAGE_SIZE / sizeof(long) - 1] = ~copy[0];
		}
		for_each_possible_cpu(cpu) {
			unsigned long *copy = per_cpu_ptr(kt_ptrs[i], cpu);
			unsigned long want = ((unsigned long)i << 16) | cpu;

			KTEST_EXPECT_EQ(tc, copy[0], want);
			KTEST_EXPECT_EQ(tc, copy[PAGE_SIZE / sizeof(long) - 1], ~want);
			KTEST_EXPECT(tc, kt_phys_matches(tc, copy, want));
		}
	}

	/* The run-time chunks' units are in vmalloc space, at the processor's
	 * unit offset from the chunk's base. */
	for (int c = 0; c < 2; c++) {
		unsigned int cpu;

		for_each_possible_cpu(cpu) {
			void *unit = (char *)kt_chunks[c]->base_addr + pcpu_unit_offsets[cpu];
			KTEST_EXPECT(tc, is_vmalloc_addr(unit));
		}
	}

	/* A static per-CPU variable translates too, in either layout. */
	unsigned int cpu;
	for_each_possible_cpu(cpu) {
		unsigned long *off = &per_cpu(this_cpu_off, cpu);
		KTEST_EXPECT(tc, kt_phys_matches(tc, off, *off));
	}
}

static int kt_free_chunks(void)
{
	int n = 0;
	struct pcpu_chunk *chunk;

	list_for_each_entry(chunk, &pcpu_slot[pcpu_nr_slots - 1], list)
		n++;
	return n;
}

static bool kt_on_free_slot(struct pcpu_chunk *want)
{
	struct pcpu_chunk *chunk;

	list_for_each_entry(chunk, &pcpu_slot[pcpu_nr_slots - 1], list)
		if (chunk == want)
			return true;
	return false;
}

static void freed_chunks_are_released_by_the_balance_work(struct ktest_case *tc)
{
	KTEST_ASSERT(tc, kt_nr && kt_chunks[0] && kt_chunks[1]);
	/* The worker runs the balance work only once this case waits. */
	ktest_alone quiet;

	/* Addresses of every unit's first page of both chunks, taken before
	 * one of them goes. */
	static unsigned long units[2][NR_CPUS];
	unsigned int cpu;
	for (int c = 0; c < 2; c++)
		for_each_possible_cpu(cpu)
			units[c][cpu] = (unsigned long)kt_chunks[c]->base_addr + pcpu_unit_offsets[cpu];

	for (int i = 0; i < kt_nr; i++)
		free_percpu(kt_ptrs[i]);
	KTEST_EXPECT(tc, kt_on_free_slot(kt_chunks[0]));
	KTEST_EXPECT(tc, kt_on_free_slot(kt_chunks[1]));
	KTEST_EXPECT(tc, kt_free_chunks() >= 2);
	/* Two entirely free chunks: the frees queued the balance work. */
	KTEST_EXPECT(tc, work_pending(&pcpu_balance_work));

	/* It runs in a worker: waiting for it finds it queued. */
	KTEST_EXPECT(tc, flush_work(&pcpu_balance_work));

	/* One entirely free chunk is kept; the other is gone, its pages
	 * unmapped in every unit. */
	KTEST_EXPECT_EQ(tc, kt_free_chunks(), 1);
	bool kept0 = kt_on_free_slot(kt_chunks[0]), kept1 = kt_on_free_slot(kt_chunks[1]);
	KTEST_EXPECT(tc, !(kept0 && kept1));
	for (int c = 0; c < 2; c++) {
		if (c == 0 ? kept0 : kept1)
			continue;
		for_each_possible_cpu(cpu)
			KTEST_EXPECT(tc, !vmalloc_to_page((void *)units[c][cpu]));
	}
	/* Populated pages are ready for atomic requests again. */
	KTEST_EXPECT(tc, pcpu_nr_empty_pop_pages >= 4);
	KTEST_EXPECT_EQ(tc, pcpu_nr_pages(), pcpu_nr_populated * (unsigned long)pcpu_nr_units);
	kt_nr = 0;
}

/* Population that cannot map a page (the last processor's slot for it is
 * already taken) fails and leaves no unit mapping any page it gave back:
 * the failing unit's pages mapped before the fault included.  The suite
 * runs alone, so the chunk is worked on without pcpu_alloc_mutex. */
static void failed_population_leaves_no_mapping(struct ktest_case *tc)
{
	struct pcpu_chunk *chunk = pcpu_create_chunk(GFP_KERNEL);
	struct page *intruder = alloc_page(GFP_KERNEL);
	unsigned int cpu, last = 0;

	KTEST_ASSERT(tc, chunk && intruder && chunk->nr_pages >= 2);
	for_each_possible_cpu(cpu)
		last = cpu;
	unsigned long taken = pcpu_chunk_addr(chunk, last, 1);
	KTEST_ASSERT(tc, map_kernel_range_noflush(taken, PAGE_SIZE, PAGE_KERNEL, &intruder) == 1);

	KTEST_EXPECT_EQ(tc, pcpu_populate_chunk(chunk, 0, 2, GFP_KERNEL), -ENOMEM);
	for_each_possible_cpu(cpu) {
		KTEST_EXPECT(tc, !vmalloc_to_page((void *)pcpu_chunk_addr(chunk, cpu, 0)));
		if (cpu != last)
			KTEST_EXPECT(tc, !vmalloc_to_page((void *)pcpu_chunk_addr(chunk, cpu, 1)));
	}
	KTEST_EXPECT(tc, vmalloc_to_page((void *)taken) == intruder);

	unmap_kernel_range(taken, PAGE_SIZE);
	__free_page(intruder);
	/* Population starts afresh once the slot is free again. */
	KTEST_EXPECT_EQ(tc, pcpu_populate_chunk(chunk, 0, 2, GFP_KERNEL), 0);
	pcpu_depopulate_chunk(chunk, 0, 2);
	pcpu_destroy_chunk(chunk);
}

static struct ktest_case percpu_chunk_cases[] = {
	KTEST_CASE(spills_into_chunks_usable_on_every_cpu),
	KTEST_CASE(freed_chunks_are_released_by_the_balance_work),
	KTEST_CASE(failed_population_leaves_no_mapping),
};
KTEST_SUITE(percpu_chunks, percpu_chunk_cases);
