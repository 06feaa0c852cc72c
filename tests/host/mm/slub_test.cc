/* The slab allocator on a fake page source: cache geometry, the size
 * classes, merging, the free-pointer encoding, the fast and slow paths,
 * bulk operations and the kmalloc helpers. */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "mm/slab_env.h"
#include "support/fake_pages.h"
#include "support/host_services.h"

#include <tarel/irqflags.h>
#include <tarel/mm.h>
#include <tarel/mutex.h>
#include <tarel/rcupdate.h>
#include <tarel/slab.h>
#include <tarel/slub_def.h>

#include "../../../mm/slab.h"

extern "C" {
extern unsigned int tarel_host_warn_count;
}

namespace {

/* Pages the allocator holds, so that a test can check it gave back what
 * it took. */
long pages_in_use()
{
	return fake_pages_allocated;
}

struct kmem_cache_node *node0(struct kmem_cache *s)
{
	return s->node[0];
}

/* --- Geometry --- */

struct GeometryCase {
	const char *what;
	unsigned int object_size;
	unsigned int align;
	slab_flags_t flags;
	bool ctor;
	unsigned int size, inuse, offset, red_left_pad, order, objects;
	bool object_poison;
};

void dummy_ctor(void *)
{
}

TEST(SlubGeometry, SlotLayoutAndOrder)
{
	const GeometryCase cases[] = {
		{"plain 24 bytes: pointer inside the object", 24, 8, 0, false, 24, 24, 0, 0, 0, 170,
		 false},
		{"20 bytes round up to a word", 20, 8, 0, false, 24, 24, 0, 0, 0, 170, false},
		{"red zone adds a word and a left pad", 24, 8, SLABF_RED_ZONE, false, 48, 32, 0, 8, 0,
		 85, false},
		{"red zone on an unaligned size uses the padding", 20, 8, SLABF_RED_ZONE, false, 40,
		 24, 0, 8, 0, 102, false},
		{"poison moves the free pointer behind the object", 24, 8, SLABF_POISON, false, 32,
		 24, 24, 0, 0, 128, true},
		{"poison with a constructor is not done", 24, 8, SLABF_POISON, true, 32, 24, 24, 0, 0,
		 128, false},
		{"poison with RCU is not done", 24, 8, SLABF_POISON | SLABF_DESTROY_BY_RCU, false, 32,
		 24, 24, 0, 0, 128, false},
		{"a constructor alone moves the pointer", 64, 8, 0, true, 72, 64, 64, 0, 0, 56,
		 false},
		{"store user adds two tracks", 24, 8, SLABF_STORE_USER, false, 328, 24, 0, 0, 1, 24,
		 false},
		{"left pad follows a 64-byte alignment", 24, 64, SLABF_RED_ZONE, false, 128, 32, 0,
		 64, 0, 32, false},
		{"2048 bytes on 4 CPUs: 16 objects at order 3", 2048, 8, 0, false, 2048, 2048, 0, 0,
		 3, 16, false},
		{"8192 bytes: order 3, 4 objects", 8192, 8, 0, false, 8192, 8192, 0, 0, 3, 4, false},
		{"40000 bytes need order 4 for one object", 40000, 8, 0, false, 40000, 40000, 0, 0, 4,
		 1, false},
	};

	nr_cpu_ids = 4;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		struct kmem_cache s = {};

		s.object_size = s.size = c.object_size;
		s.align = c.align;
		s.flags = c.flags;
		s.ctor = c.ctor ? dummy_ctor : nullptr;
		ASSERT_TRUE(calculate_sizes(&s, -1));
		EXPECT_EQ(s.size, c.size);
		EXPECT_EQ(s.inuse, c.inuse);
		EXPECT_EQ(s.offset, c.offset);
		EXPECT_EQ(s.red_left_pad, c.red_left_pad);
		EXPECT_EQ(oo_order(s.oo), c.order);
		EXPECT_EQ(oo_objects(s.oo), c.objects);
		EXPECT_EQ(!!(s.flags & SLABF_OBJECT_POISON), c.object_poison);
		EXPECT_EQ(!!(s.allocflags & __GFP_COMP), c.order > 0);
	}
}

TEST(SlubGeometry, MinObjectsFollowTheProcessorCount)
{
	/* 4 * (fls(CPUs) + 1): 1 CPU aims at 8 objects, 4 at 16, 8 at 20. */
	const struct {
		unsigned int cpus, size, order;
	} cases[] = {{1, 2048, 2}, {4, 2048, 3}, {8, 1024, 3}, {4, 24, 0}};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.cpus);
		nr_cpu_ids = c.cpus;
		EXPECT_EQ(calculate_order(c.size), (int)c.order);
	}
	nr_cpu_ids = 4;
}

TEST(SlubGeometry, MaxOrderBoundsTheAutomaticChoice)
{
	unsigned int saved = slub_max_order;

	slub_max_order = 2;
	EXPECT_EQ(calculate_order(2048), 2);
	/* Past the bound only one object per slab is aimed for. */
	EXPECT_EQ(calculate_order(20000), 3);
	slub_max_order = saved;
}

TEST(SlubGeometry, MinPartialScalesWithTheSlotSize)
{
	const struct {
		unsigned int size;
		unsigned long min_partial;
	} cases[] = {{8, 5}, {4080, 5}, {4096, 6}, {1 << 20, 10}}; /* + 8 for the pointer */

	for (const auto &c : cases) {
		SCOPED_TRACE(c.size);
		struct kmem_cache *s = kmem_cache_create("geom", c.size, 0, 0, dummy_ctor);

		ASSERT_NE(s, nullptr);
		EXPECT_EQ(s->min_partial, c.min_partial);
		kmem_cache_destroy(s);
	}
}

/* --- Size classes --- */

TEST(SlubKmallocSlab, SizesMapToTheirClasses)
{
	const struct {
		size_t request;
		unsigned int class_size;
	} cases[] = {{1, 8},   {8, 8},     {9, 16},    {24, 32},   {25, 32},    {65, 96},
		     {96, 96}, {97, 128},  {129, 192}, {192, 192}, {193, 256},  {256, 256},
		     {257, 512}, {4097, 8192}, {8192, 8192}};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.request);
		struct kmem_cache *s = kmalloc_slab(c.request, GFP_KERNEL);

		ASSERT_FALSE(ZERO_OR_NULL_PTR(s));
		EXPECT_EQ(s->object_size, c.class_size);
		char name[32];
		snprintf(name, sizeof(name), "kmalloc-%u", c.class_size);
		EXPECT_STREQ(s->name, name);

		struct kmem_cache *d = kmalloc_slab(c.request, GFP_KERNEL | GFP_DMA);
		snprintf(name, sizeof(name), "dma-kmalloc-%u", c.class_size);
		ASSERT_NE(d, nullptr);
		EXPECT_STREQ(d->name, name);
		EXPECT_TRUE(d->flags & SLABF_CACHE_DMA);
		EXPECT_EQ(d->usersize, 0u);
		EXPECT_EQ(s->usersize, c.class_size);
	}
}

TEST(SlubKmallocSlab, ZeroAndTooLarge)
{
	unsigned int warns = tarel_host_warn_count;

	EXPECT_EQ((void *)kmalloc_slab(0, GFP_KERNEL), ZERO_SIZE_BLOCK);
	EXPECT_EQ(kmalloc_slab(8193, GFP_KERNEL), nullptr);
	EXPECT_EQ(tarel_host_warn_count, warns + 1);
}

/* --- Merging --- */

TEST(SlubMerge, Decisions)
{
	struct kmem_cache *a = kmem_cache_create("merge-24", 24, 0, 0, nullptr);
	ASSERT_NE(a, nullptr);

	/* 20 bytes round up to 24: same slot size. */
	EXPECT_EQ(kmem_cache_create("merge-20", 20, 0, 0, nullptr), a);
	EXPECT_EQ(a->refcount, 2);

	const struct {
		const char *what;
		unsigned int size, align, useroffset, usersize;
		slab_flags_t flags;
		bool ctor;
	} separate[] = {
		{"a constructor", 24, 0, 0, 0, 0, true},
		{"a user-copy window", 24, 0, 0, 8, 0, false},
		{"red zones", 24, 0, 0, 0, SLABF_RED_ZONE, false},
		{"RCU freeing", 24, 0, 0, 0, SLABF_DESTROY_BY_RCU, false},
		{"the no-merge flag", 24, 0, 0, 0, SLABF_NOLEAKTRACE, false},
		{"a different reclaim accounting", 24, 0, 0, 0, SLABF_RECLAIM_ACCOUNT, false},
		{"a stricter alignment", 24, 16, 0, 0, 0, false},
	};
	std::vector<struct kmem_cache *> made;
	for (const auto &c : separate) {
		SCOPED_TRACE(c.what);
		struct kmem_cache *s = kmem_cache_create_usercopy(
			c.what, c.size, c.align, c.flags, c.useroffset, c.usersize,
			c.ctor ? dummy_ctor : nullptr);
		ASSERT_NE(s, nullptr);
		EXPECT_NE(s, a);
		EXPECT_EQ(s->refcount, 1);
		made.push_back(s);
	}
	/* A constructor's or a window's cache takes no merges either: the
	 * oldest mergeable one does. */
	EXPECT_EQ(kmem_cache_create("merge-again", 24, 0, 0, nullptr), a);
	EXPECT_EQ(a->refcount, 3);

	for (auto *s : made)
		kmem_cache_destroy(s);
	kmem_cache_destroy(a);
	kmem_cache_destroy(a);
	EXPECT_EQ(a->refcount, 1);
	/* Still working for the last user. */
	void *p = kmem_cache_alloc(a, GFP_KERNEL);
	ASSERT_NE(p, nullptr);
	kmem_cache_free(a, p);
	kmem_cache_destroy(a);
}

TEST(SlubMerge, SlotDifferenceBelowAWord)
{
	/* Only a 32-byte cache around: 20 bytes (24) would waste 8. */
	struct kmem_cache *b = kmem_cache_create("merge-b32", 32, 0, SLABF_CACHE_DMA32, nullptr);
	ASSERT_NE(b, nullptr);
	struct kmem_cache *c = kmem_cache_create("merge-c20", 20, 0, SLABF_CACHE_DMA32, nullptr);
	EXPECT_NE(c, b);
	/* 26 bytes round up to 32 and merge. */
	EXPECT_EQ(kmem_cache_create("merge-d26", 26, 0, SLABF_CACHE_DMA32, nullptr), b);
	/* The merged user may use more of each object. */
	struct kmem_cache *e = kmem_cache_create("merge-e21", 21, 0, SLABF_CACHE_DMA32, nullptr);
	EXPECT_EQ(e, c);
	EXPECT_EQ(c->object_size, 21u);
	EXPECT_EQ(c->inuse, 24u);

	slab_nomerge = true;
	struct kmem_cache *f = kmem_cache_create("merge-f32", 32, 0, SLABF_CACHE_DMA32, nullptr);
	EXPECT_NE(f, b);
	slab_nomerge = false;

	for (auto *s : {b, b, c, c, f})
		kmem_cache_destroy(s);
}

TEST(SlubCreate, InvalidArgumentsFailWithTheirMessage)
{
	klog::clear();
	EXPECT_EQ(kmem_cache_create("bad-flag", 64, 0, 0x00400000, nullptr), nullptr);
	EXPECT_NE(klog::text.find("kmem_cache_create(bad-flag) failed with error -22"),
		  std::string::npos);
	/* Internal flags are not the caller's to set. */
	EXPECT_EQ(kmem_cache_create("bad-internal", 64, 0, SLABF_CMPXCHG_DOUBLE, nullptr), nullptr);
	EXPECT_EQ(kmem_cache_create("bad-size", 0, 0, 0, nullptr), nullptr);
	EXPECT_EQ(kmem_cache_create(nullptr, 64, 0, 0, nullptr), nullptr);
	/* A window outside the object is dropped, not trusted. */
	unsigned int warns = tarel_host_warn_count;
	struct kmem_cache *s = kmem_cache_create_usercopy("bad-window", 64, 0, 0, 60, 8, nullptr);
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->usersize, 0u);
	EXPECT_GT(tarel_host_warn_count, warns);
	kmem_cache_destroy(s);
}

/* --- Free pointers --- */

TEST(SlubFreePointer, EncodedRoundTrip)
{
	struct kmem_cache s = {};
	alignas(16) unsigned long obj[4] = {};
	alignas(16) unsigned long next[4] = {};

	s.random = 0x0123456789abcdefUL;
	for (unsigned int offset : {0u, 16u}) {
		SCOPED_TRACE(offset);
		s.offset = offset;
		unsigned long where = (unsigned long)obj + offset;

		set_freepointer(&s, obj, next);
		EXPECT_EQ(get_freepointer(&s, obj), (void *)next);
		EXPECT_EQ(*(unsigned long *)where,
			  (unsigned long)next ^ s.random ^ __builtin_bswap64(where));

		/* The end of a list is stored encoded too. */
		set_freepointer(&s, obj, nullptr);
		EXPECT_EQ(get_freepointer(&s, obj), nullptr);
		EXPECT_NE(*(unsigned long *)where, 0UL);
	}
}

/* --- Allocation and free --- */

TEST(SlubAlloc, EverySizeClassInRandomOrder)
{
	std::mt19937 rng(42);
	long slabs_before[KMALLOC_SHIFT_HIGH + 1];

	/* Start from trimmed caches: what stays then are live objects made
	 * elsewhere (names, shuffle tables). */
	for (int i = 1; i <= KMALLOC_SHIFT_HIGH; i++) {
		kmem_cache_shrink(kmalloc_caches[i]);
		slabs_before[i] = atomic_long_read(&node0(kmalloc_caches[i])->nr_slabs);
	}
	long before = pages_in_use();

	for (int i = 1; i <= KMALLOC_SHIFT_HIGH; i++) {
		struct kmem_cache *s = kmalloc_caches[i];
		ASSERT_NE(s, nullptr);
		SCOPED_TRACE(s->name);
		unsigned int n = oo_objects(s->oo) * 3 + 5;
		std::vector<void *> objs;
		std::set<void *> seen;

		for (unsigned int k = 0; k < n; k++) {
			void *p = kmalloc(s->object_size, GFP_KERNEL);
			ASSERT_NE(p, nullptr);
			EXPECT_TRUE(seen.insert(p).second) << "handed out twice";
			EXPECT_EQ(ksize(p), s->size);
			memset(p, 0xa5, s->object_size);
			objs.push_back(p);
			/* Free some at random on the way: the fast and slow free
			 * paths both get their share. */
			if (rng() % 4 == 0) {
				size_t victim = rng() % objs.size();
				seen.erase(objs[victim]);
				kfree(objs[victim]);
				objs.erase(objs.begin() + victim);
			}
		}
		std::shuffle(objs.begin(), objs.end(), rng);
		for (void *p : objs)
			kfree(p);
		kmem_cache_shrink(s);
		EXPECT_EQ(atomic_long_read(&node0(s)->nr_slabs), slabs_before[i]);
	}
	EXPECT_EQ(pages_in_use(), before);
	EXPECT_EQ(fake_pages_bad_frees, 0);
}

TEST(SlubAlloc, ZeroSizeAndNull)
{
	void *p = kmalloc(0, GFP_KERNEL);

	EXPECT_EQ(p, ZERO_SIZE_BLOCK);
	EXPECT_EQ(ksize(p), 0u);
	kfree(p);
	kfree(nullptr);
	kzfree(p);
	EXPECT_EQ(fake_pages_bad_frees, 0);
}

TEST(SlubAlloc, LargeRequestIsACompoundBlock)
{
	long before = pages_in_use();
	void *p = kmalloc(8193, GFP_KERNEL);

	ASSERT_NE(p, nullptr);
	EXPECT_EQ(fake_pages_last_order, 2u);
	EXPECT_TRUE(fake_pages_last_gfp & __GFP_COMP);
	EXPECT_EQ(pages_in_use(), before + 4);
	EXPECT_EQ(ksize(p), 16384u);
	kfree(p);
	EXPECT_EQ(pages_in_use(), before);

	/* Exactly 8192 still comes from the largest class. */
	p = kmalloc(8192, GFP_KERNEL);
	ASSERT_TRUE(PageSlab(compound_head(virt_to_page(p))));
	EXPECT_STREQ(compound_head(virt_to_page(p))->slab_cache->name, "kmalloc-8192");
	kfree(p);
}

TEST(SlubAlloc, ZeroFlagClearsTheWholeObject)
{
	/* 100 bytes come from kmalloc-128: all 128 are cleared. */
	unsigned char *p = (unsigned char *)kmalloc(100, GFP_KERNEL);
	ASSERT_NE(p, nullptr);
	memset(p, 0xee, 128);
	kfree(p);
	unsigned char *q = (unsigned char *)kzalloc(100, GFP_KERNEL);
	ASSERT_EQ(q, p); /* the processor's free list hands it back */
	for (int i = 0; i < 128; i++)
		ASSERT_EQ(q[i], 0) << i;
	kfree(q);
}

TEST(SlubAlloc, ReallocKeepsOrGrows)
{
	char *p = (char *)kmalloc(100, GFP_KERNEL);
	ASSERT_NE(p, nullptr);
	for (int i = 0; i < 128; i++)
		p[i] = (char)i;

	EXPECT_EQ(krealloc(p, 120, GFP_KERNEL), p);
	char *q = (char *)krealloc(p, 129, GFP_KERNEL);
	ASSERT_NE(q, nullptr);
	EXPECT_NE(q, p);
	EXPECT_EQ(ksize(q), 192u);
	for (int i = 0; i < 128; i++)
		ASSERT_EQ(q[i], (char)i);

	/* __krealloc leaves the old block alone, even for size 0. */
	EXPECT_EQ(__krealloc(q, 0, GFP_KERNEL), ZERO_SIZE_BLOCK);
	EXPECT_EQ(q[5], 5);
	EXPECT_EQ(krealloc(q, 0, GFP_KERNEL), ZERO_SIZE_BLOCK);

	char *r = (char *)krealloc(nullptr, 10, GFP_KERNEL);
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(ksize(r), 16u);
	kfree(r);
}

TEST(SlubAlloc, KzfreeClearsTheSlot)
{
	unsigned char *p = (unsigned char *)kmalloc(40, GFP_KERNEL);
	ASSERT_NE(p, nullptr);
	memset(p, 0x77, 64);
	kzfree(p);
	/* The free pointer took the first word back; the rest stays clear. */
	for (int i = 8; i < 64; i++)
		ASSERT_EQ(p[i], 0) << i;
}

TEST(SlubAlloc, ConstructorRunsOncePerSlotAndSurvivesFree)
{
	static int built;
	struct kmem_cache *s = kmem_cache_create(
		"ctor", 48, 0, 0, [](void *p) {
			built++;
			memset(p, 0x3c, 48);
		});
	ASSERT_NE(s, nullptr);
	built = 0;
	unsigned char *p = (unsigned char *)kmem_cache_alloc(s, GFP_KERNEL);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(built, (int)oo_objects(s->oo));
	kmem_cache_free(s, p);
	p = (unsigned char *)kmem_cache_alloc(s, GFP_KERNEL);
	/* The free pointer lives behind the object, so its bytes stay built. */
	for (int i = 0; i < 48; i++)
		ASSERT_EQ(p[i], 0x3c) << i;
	kmem_cache_free(s, p);
	kmem_cache_destroy(s);
}

TEST(SlubAlloc, PageExhaustionGivesNull)
{
	struct kmem_cache *s = kmem_cache_create("exhaust", 40000, 0, 0, nullptr);
	ASSERT_NE(s, nullptr);

	fake_pages_fail_after = 0;
	klog::clear();
	EXPECT_EQ(kmem_cache_alloc(s, GFP_KERNEL), nullptr);
	EXPECT_NE(klog::flushed().find("SLUB: Unable to allocate memory on node"),
		  std::string::npos);
	klog::clear();
	EXPECT_EQ(kmem_cache_alloc(s, GFP_KERNEL | __GFP_NOWARN), nullptr);
	EXPECT_EQ(klog::flushed(), "");
	EXPECT_EQ(kmalloc(20000, GFP_KERNEL), nullptr);
	fake_pages_fail_after = -1;
	kmem_cache_destroy(s);
}

TEST(SlubAlloc, DebugLayoutsHandOutWholeSlots)
{
	/* Debugged caches give up their slab after every refill, so these
	 * also run the deactivation path for each object. */
	const slab_flags_t flags[] = {SLABF_RED_ZONE, SLABF_POISON, SLABF_STORE_USER,
				      SLABF_RED_ZONE | SLABF_POISON | SLABF_STORE_USER,
				      SLABF_DESTROY_BY_RCU};
	long before = pages_in_use();

	for (slab_flags_t f : flags) {
		SCOPED_TRACE(f);
		struct kmem_cache *s = kmem_cache_create("debug-layout", 40, 0, f, nullptr);
		ASSERT_NE(s, nullptr);
		unsigned int n = oo_objects(s->oo) * 2 + 1;
		std::set<void *> seen;
		std::vector<void *> objs;

		for (unsigned int i = 0; i < n; i++) {
			char *p = (char *)kmem_cache_alloc(s, GFP_KERNEL);
			ASSERT_NE(p, nullptr);
			char *base = (char *)page_address(compound_head(virt_to_page(p)));
			EXPECT_EQ((unsigned long)(p - base) % s->size, s->red_left_pad);
			EXPECT_TRUE(seen.insert(p).second);
			memset(p, 0x11, s->object_size);
			objs.push_back(p);
		}
		EXPECT_EQ(ksize(objs[0]), (f & (SLABF_RED_ZONE | SLABF_POISON)) ? 40u : s->inuse);
		for (void *p : objs)
			kmem_cache_free(s, p);
		kmem_cache_destroy(s);
	}
	tarel_host_run_work();
	rcu_barrier();
	EXPECT_EQ(pages_in_use(), before);
	EXPECT_EQ(fake_pages_bad_frees, 0);
}

TEST(SlubAlloc, SlabsEmptiedWithInterruptsOffWaitForAFlush)
{
	struct kmem_cache *s = kmem_cache_create("irqs-off", 2048, 0, SLABF_NOLEAKTRACE, nullptr);
	ASSERT_NE(s, nullptr);
	unsigned int per_slab = oo_objects(s->oo);
	unsigned int nr = (unsigned int)s->min_partial + 2;
	std::vector<void *> objs;

	for (unsigned int i = 0; i < nr * per_slab; i++)
		objs.push_back(kmem_cache_alloc(s, GFP_KERNEL));
	long with_objects = pages_in_use();

	/* Free everything with interrupts off: surplus empty slabs leave the
	 * node's count but their pages are only parked. */
	unsigned long flags;
	local_irq_save(flags);
	for (void *p : objs)
		kmem_cache_free(s, p);
	local_irq_restore(flags);
	EXPECT_LT(atomic_long_read(&node0(s)->nr_slabs), (long)nr);
	EXPECT_EQ(pages_in_use(), with_objects);

	/* Shrinking flushes the parked pages as well. */
	kmem_cache_shrink(s);
	EXPECT_EQ(atomic_long_read(&node0(s)->nr_slabs), 0);
	EXPECT_EQ(pages_in_use(), with_objects - (long)(nr << oo_order(s->oo)));
	kmem_cache_destroy(s);
}

TEST(SlubAllocDeathTest, DoubleFreeStops)
{
	EXPECT_DEATH(
		{
			void *p = kmalloc(64, GFP_KERNEL);
			kfree(p);
			kfree(p);
		},
		"kernel BUG at .*mm/slub.cc");
}

TEST(SlubAlloc, WrongCacheFreeGoesToTheObjectsCache)
{
	struct kmem_cache *checked = kmem_cache_create("checked", 64, 0, SLABF_SANITY_CHECKS, nullptr);
	ASSERT_NE(checked, nullptr);
	void *p = kmalloc(64, GFP_KERNEL);
	ASSERT_NE(p, nullptr);

	klog::clear();
	kmem_cache_free(checked, p);
	EXPECT_NE(klog::flushed().find("cache_from_obj: Wrong slab cache. checked but object is from kmalloc-64"),
		  std::string::npos);
	/* Back on kmalloc-64's free list, not on the checked cache's. */
	EXPECT_EQ(kmalloc(64, GFP_KERNEL), p);
	kfree(p);
	EXPECT_EQ(atomic_long_read(&node0(checked)->nr_slabs), 0);
	kmem_cache_destroy(checked);
}

/* --- Node lists --- */

TEST(SlubLists, FullSlabReturnsToThePartialTail)
{
	struct kmem_cache *s = kmem_cache_create("lists", 1024, 0, 0, nullptr);
	ASSERT_NE(s, nullptr);
	unsigned int per_slab = oo_objects(s->oo);
	std::vector<void *> objs;

	/* Three full slabs: the first two are off every list, the third is
	 * the processor's. */
	for (unsigned int i = 0; i < 3 * per_slab; i++)
		objs.push_back(kmem_cache_alloc(s, GFP_KERNEL));
	EXPECT_EQ(atomic_long_read(&node0(s)->nr_slabs), 3);
	EXPECT_EQ(node0(s)->nr_partial, 0UL);

	/* Freeing into a full slab that is not frozen moves it to the tail
	 * of the partial list; freeing into the current slab takes no list. */
	kmem_cache_free(s, objs[0]);
	kmem_cache_free(s, objs[per_slab]);
	EXPECT_EQ(node0(s)->nr_partial, 2UL);
	struct page *second = compound_head(virt_to_page(objs[per_slab]));
	EXPECT_EQ(list_last_entry(&node0(s)->partial, struct page, slab_list), second);
	kmem_cache_free(s, objs[2 * per_slab]);
	EXPECT_EQ(node0(s)->nr_partial, 2UL);

	/* Emptying a partial slab below min_partial keeps it. */
	for (unsigned int i = 1; i < per_slab; i++)
		kmem_cache_free(s, objs[i]);
	EXPECT_EQ(atomic_long_read(&node0(s)->nr_slabs), 3);
	EXPECT_EQ(node0(s)->nr_partial, 2UL);

	for (unsigned int i = per_slab + 1; i < 3 * per_slab; i++)
		if (i != 2 * per_slab)
			kmem_cache_free(s, objs[i]);
	/* Shrinking gives back every empty slab. */
	EXPECT_EQ(kmem_cache_shrink(s), 0);
	EXPECT_EQ(atomic_long_read(&node0(s)->nr_slabs), 0);
	kmem_cache_destroy(s);
}

TEST(SlubLists, EmptySlabsBeyondMinPartialAreFreed)
{
	struct kmem_cache *s = kmem_cache_create("surplus", 2048, 0, 0, nullptr);
	ASSERT_NE(s, nullptr);
	unsigned int per_slab = oo_objects(s->oo);
	unsigned int nr = (unsigned int)s->min_partial + 3;
	std::vector<void *> objs;

	for (unsigned int i = 0; i < nr * per_slab; i++)
		objs.push_back(kmem_cache_alloc(s, GFP_KERNEL));
	/* One object back per slab: all but the current one become partial. */
	for (unsigned int k = 0; k < nr; k++)
		kmem_cache_free(s, objs[k * per_slab]);
	EXPECT_EQ(node0(s)->nr_partial, nr - 1);
	for (unsigned int k = 0; k < nr; k++)
		for (unsigned int i = 1; i < per_slab; i++)
			kmem_cache_free(s, objs[k * per_slab + i]);
	/* A slab that empties while min_partial or more slabs (itself
	 * included) are partial is freed: min_partial - 1 empty ones stay,
	 * beside the current one. */
	EXPECT_EQ(node0(s)->nr_partial, s->min_partial - 1);
	EXPECT_EQ(atomic_long_read(&node0(s)->nr_slabs), (long)s->min_partial);
	kmem_cache_destroy(s);
}

TEST(SlubLists, ShrinkSortsByFreeObjects)
{
	struct kmem_cache *s = kmem_cache_create("shrink", 512, 0, 0, nullptr);
	ASSERT_NE(s, nullptr);
	unsigned int per_slab = oo_objects(s->oo);
	std::vector<void *> objs;

	for (unsigned int i = 0; i < 4 * per_slab; i++)
		objs.push_back(kmem_cache_alloc(s, GFP_KERNEL));
	/* Slabs 0..2 get 3, 1 and 2 free objects. */
	const unsigned int frees[] = {3, 1, 2};
	for (unsigned int k = 0; k < 3; k++)
		for (unsigned int i = 0; i < frees[k]; i++)
			kmem_cache_free(s, objs[k * per_slab + i]);

	kmem_cache_shrink(s);
	/* The processor's slab went back full (off the lists); the partial
	 * list now starts with the fewest free objects. */
	std::vector<int> order;
	struct list_head *pos;
	list_for_each(pos, &node0(s)->partial) {
		struct page *page = list_entry(pos, struct page, slab_list);
		order.push_back(page->objects - page->inuse);
	}
	EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

	for (unsigned int k = 0; k < 4; k++)
		for (unsigned int i = (k < 3 ? frees[k] : 0); i < per_slab; i++)
			kmem_cache_free(s, objs[k * per_slab + i]);
	kmem_cache_destroy(s);
}

/* --- Bulk --- */

TEST(SlubBulk, FreeAcrossInterleavedSlabs)
{
	struct kmem_cache *s = kmem_cache_create("bulk", 256, 0, 0, nullptr);
	ASSERT_NE(s, nullptr);
	unsigned int per_slab = oo_objects(s->oo);
	long before = pages_in_use();
	std::vector<void *> all(3 * per_slab);

	ASSERT_EQ(kmem_cache_alloc_bulk(s, GFP_KERNEL, all.size(), all.data()), (int)all.size());
	std::set<void *> distinct(all.begin(), all.end());
	EXPECT_EQ(distinct.size(), all.size());

	/* Interleave the three slabs' objects: a, b, c, a, b, c, ... */
	std::vector<void *> mixed;
	for (unsigned int i = 0; i < per_slab; i++)
		for (unsigned int k = 0; k < 3; k++)
			mixed.push_back(all[k * per_slab + i]);
	kmem_cache_free_bulk(s, mixed.size(), mixed.data());
	for (void *p : mixed)
		EXPECT_EQ(p, nullptr);

	EXPECT_EQ(kmem_cache_shrink(s), 0);
	EXPECT_EQ(pages_in_use(), before);
	kmem_cache_destroy(s);
}

TEST(SlubBulk, KmallocBlocksWithoutACache)
{
	kmem_cache_shrink(kmalloc_caches[6]);
	long before = pages_in_use();
	void *p[4] = {kmalloc(64, GFP_KERNEL), kmalloc(20000, GFP_KERNEL), nullptr,
		      kmalloc(64, GFP_KERNEL)};

	kmem_cache_free_bulk(nullptr, 4, p);
	kmem_cache_shrink(kmalloc_caches[6]);
	EXPECT_EQ(pages_in_use(), before);
}

TEST(SlubBulk, AllocFailureLeavesNothingAllocated)
{
	/* One object per slab: the fifth object needs the fifth block. */
	struct kmem_cache *s = kmem_cache_create("bulk-fail", 40000, 0, 0, nullptr);
	ASSERT_NE(s, nullptr);
	long before = pages_in_use();
	void *objs[8] = {};

	fake_pages_fail_after = 4;
	EXPECT_EQ(kmem_cache_alloc_bulk(s, GFP_KERNEL | __GFP_NOWARN, 8, objs), 0);
	fake_pages_fail_after = -1;
	EXPECT_EQ(kmem_cache_shrink(s), 0);
	EXPECT_EQ(pages_in_use(), before);

	/* A zero-sized bulk free warns and does nothing. */
	unsigned int warns = tarel_host_warn_count;
	kmem_cache_free_bulk(s, 0, objs);
	EXPECT_EQ(tarel_host_warn_count, warns + 1);
	kmem_cache_destroy(s);
}

/* --- Destruction --- */

TEST(SlubDestroy, LiveObjectsKeepTheCache)
{
	struct kmem_cache *s = kmem_cache_create("busy", 128, 0, 0, nullptr);
	ASSERT_NE(s, nullptr);
	void *p = kmem_cache_alloc(s, GFP_KERNEL);

	klog::clear();
	kmem_cache_destroy(s);
	EXPECT_NE(klog::text.find("kmem_cache_destroy busy: Slab cache still has objects"),
		  std::string::npos);
	EXPECT_NE(klog::text.find("Objects remaining in busy on __kmem_cache_shutdown()"),
		  std::string::npos);
	/* The record and the slab with the object stay usable. */
	kmem_cache_free(s, p);
	mutex_lock(&slab_mutex);
	EXPECT_EQ(shutdown_cache(s), 0);
	mutex_unlock(&slab_mutex);
}

TEST(SlubDestroy, RcuCachesWaitForTheirCallbacks)
{
	struct kmem_cache *s = kmem_cache_create("rcu", 96, 0, SLABF_DESTROY_BY_RCU, nullptr);
	ASSERT_NE(s, nullptr);
	long before = pages_in_use();
	void *p = kmem_cache_alloc(s, GFP_KERNEL);

	/* The free pointer follows the payload and is not the caller's. */
	EXPECT_EQ(ksize(p), (size_t)s->inuse);
	EXPECT_EQ(s->offset, 96u);
	long with_slab = pages_in_use();
	ASSERT_GT(with_slab, before);

	/* A reader that may still see the object holds the grace period
	 * open: the slab pages stay the cache's until it leaves. */
	rcu_read_lock();
	kmem_cache_free(s, p);
	kmem_cache_destroy(s);
	EXPECT_EQ(pages_in_use(), with_slab) << "slab pages freed inside the grace period";
	rcu_read_unlock();

	/* The slab pages go after a grace period, the record after them. */
	tarel_host_run_work();
	rcu_barrier();
	EXPECT_LE(pages_in_use(), before);
}

} // namespace
