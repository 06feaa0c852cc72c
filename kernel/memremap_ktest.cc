/* The device page-map index: block orders of a range, owner look-ups with
 * their references, and removal. */

#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/memremap.h>
#include <tarel/mm.h>

static void order_at_splits_into_aligned_blocks(struct ktest_case *tc)
{
	static const struct {
		const char *what;
		unsigned long start_pfn, nr_pages;
		unsigned long orders[6];	/* ending with ULONG_MAX */
	} cases[] = {
		{ "3 pages at frame 0", 0, 3, { 1, 0, ULONG_MAX } },
		{ "8 aligned pages", 0x100, 8, { 3, ULONG_MAX } },
		/* Alignment of the start limits the first blocks. */
		{ "5 pages at frame 3", 3, 5, { 0, 2, ULONG_MAX } },
		{ "6 pages at frame 0x102", 0x102, 6, { 1, 2, ULONG_MAX } },
		{ "empty", 0x200, 0, { ULONG_MAX } },
	};

	for (const auto &c : cases) {
		struct resource res = {};
		res.start = PFN_PHYS(c.start_pfn);
		res.end = res.start + PFN_PHYS(c.nr_pages) - 1;

		unsigned long pgoff = 0;
		for (unsigned int i = 0; i < ARRAY_SIZE(c.orders); i++) {
			unsigned long order = order_at(&res, pgoff);
			if (order != c.orders[i])
				ktest_note(tc, "%s: block %u order %lu, want %lu", c.what, i, order, c.orders[i]);
			KTEST_EXPECT_EQ(tc, order, c.orders[i]);
			if (c.orders[i] == ULONG_MAX)
				break;
			pgoff += 1UL << c.orders[i];
		}
	}
}

static unsigned int released;

static void count_release(struct percpu_ref *ref)
{
	released++;
}

/* A count in atomic mode made by hand (the only kind that can be made so
 * far): count references, optionally already killed. */
static void make_ref(struct percpu_ref *ref, long count, bool dead)
{
	atomic_long_set(&ref->count, count);
	ref->percpu_count_ptr = dead ? __PERCPU_REF_ATOMIC_DEAD : __PERCPU_REF_ATOMIC;
	ref->release = count_release;
}

/* A range far above memory, unaligned so that it takes several blocks. */
static constexpr unsigned long DEV_PFN = 0x4000003;
static constexpr unsigned long DEV_PAGES = 13;

static void lookups_find_the_owner_and_take_a_reference(struct ktest_case *tc)
{
	static struct percpu_ref ref;
	static struct dev_pagemap pgmap;

	make_ref(&ref, 1, false);
	pgmap.ref = &ref;
	pgmap.res.start = PFN_PHYS(DEV_PFN);
	pgmap.res.end = PFN_PHYS(DEV_PFN + DEV_PAGES) - 1;
	KTEST_ASSERT(tc, pgmap_radix_insert(&pgmap) == 0);

	/* Every frame of the range, not those beside it. */
	KTEST_EXPECT(tc, !get_dev_pagemap(DEV_PFN - 1, nullptr));
	KTEST_EXPECT(tc, !get_dev_pagemap(DEV_PFN + DEV_PAGES, nullptr));
	for (unsigned long pfn = DEV_PFN; pfn < DEV_PFN + DEV_PAGES; pfn++) {
		struct dev_pagemap *found = get_dev_pagemap(pfn, nullptr);
		KTEST_EXPECT(tc, found == &pgmap);
		put_dev_pagemap(found);
	}
	KTEST_EXPECT_EQ(tc, atomic_long_read(&ref.count), 1L);

	/* A cached map that covers the frame keeps its one reference; one
	 * that does not loses it. */
	struct dev_pagemap *cached = get_dev_pagemap(DEV_PFN, nullptr);
	KTEST_EXPECT_EQ(tc, atomic_long_read(&ref.count), 2L);
	KTEST_EXPECT(tc, get_dev_pagemap(DEV_PFN + 5, cached) == cached);
	KTEST_EXPECT_EQ(tc, atomic_long_read(&ref.count), 2L);
	KTEST_EXPECT(tc, !get_dev_pagemap(DEV_PFN + DEV_PAGES, cached));
	KTEST_EXPECT_EQ(tc, atomic_long_read(&ref.count), 1L);

	/* Killed: no new references, though some remain. */
	ref.percpu_count_ptr |= __PERCPU_REF_DEAD;
	KTEST_EXPECT(tc, !get_dev_pagemap(DEV_PFN, nullptr));
	KTEST_EXPECT_EQ(tc, atomic_long_read(&ref.count), 1L);

	pgmap_radix_release(&pgmap.res, ULONG_MAX);
	make_ref(&ref, 1, false);
	for (unsigned long pfn = DEV_PFN; pfn < DEV_PFN + DEV_PAGES; pfn++)
		KTEST_EXPECT(tc, !get_dev_pagemap(pfn, nullptr));
	KTEST_EXPECT_EQ(tc, released, 0U);
}

/* A release that stops early leaves the later blocks in the index. */
static void partial_release_keeps_later_blocks(struct ktest_case *tc)
{
	static struct percpu_ref ref;
	static struct dev_pagemap pgmap;

	make_ref(&ref, 1, false);
	pgmap.ref = &ref;
	pgmap.res.start = PFN_PHYS(DEV_PFN);
	pgmap.res.end = PFN_PHYS(DEV_PFN + DEV_PAGES) - 1;
	KTEST_ASSERT(tc, pgmap_radix_insert(&pgmap) == 0);

	/* The range's blocks are 1, 4 and 8 pages: the first two end at page
	 * offset 5. */
	pgmap_radix_release(&pgmap.res, 5);
	KTEST_EXPECT(tc, !get_dev_pagemap(DEV_PFN, nullptr));
	KTEST_EXPECT(tc, !get_dev_pagemap(DEV_PFN + 4, nullptr));
	struct dev_pagemap *later = get_dev_pagemap(DEV_PFN + 5, nullptr);
	KTEST_EXPECT(tc, later == &pgmap);
	put_dev_pagemap(later);

	pgmap_radix_release(&pgmap.res, ULONG_MAX);
	KTEST_EXPECT(tc, !get_dev_pagemap(DEV_PFN + 5, nullptr));
}

static void altmap_offsets(struct ktest_case *tc)
{
	struct vmem_altmap altmap = { .base_pfn = 0x1000, .reserve = 2, .free = 30, .align = 0, .alloc = 12 };

	KTEST_EXPECT_EQ(tc, vmem_altmap_offset(&altmap), 32UL);
	vmem_altmap_free(&altmap, 5);
	KTEST_EXPECT_EQ(tc, altmap.alloc, 7UL);
}

static struct ktest_case memremap_cases[] = {
	KTEST_CASE(order_at_splits_into_aligned_blocks),
	KTEST_CASE(lookups_find_the_owner_and_take_a_reference),
	KTEST_CASE(partial_release_keeps_later_blocks),
	KTEST_CASE(altmap_offsets),
};
KTEST_SUITE(memremap, memremap_cases);
