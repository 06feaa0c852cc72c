/* IDR and IDA: lowest-free allocation, ranges, cyclic allocation, a base,
 * IDs reserved with NULL, lookups and walks, the IDA's inline word turning
 * into a bitmap at ID 62, running out of memory, and random sequences
 * checked against std::set with the tree verified after every step. */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/idr.h>
#include <tarel/rcupdate.h>

#include "radix_tree_check.h"
#include "support/host_services.h"

extern "C" {
extern unsigned int tarel_host_warn_count;
extern char tarel_host_warn_text[16][256];
}

namespace {

void *ptr_of(unsigned long n)
{
	return (void *)(uintptr_t)((n << 4) + 16);
}

const char *last_warning()
{
	return tarel_host_warn_text[(tarel_host_warn_count + 15) % 16];
}

void idr_setup_once()
{
	static bool done = [] {
		radix_tree_init();
		return true;
	}();
	(void)done;
}

/* Frees the per-CPU reserves, so that every allocation is accounted. */
long settled_live()
{
	rcu_barrier();
	radix_tree_cpu_dead(0);
	return tarel_host_slab_live();
}

class IdrTest : public ::testing::Test {
protected:
	struct idr idr;
	long live_before = 0;

	void SetUp() override
	{
		idr_setup_once();
		tarel_host_slab_fail_after = -1;
		tarel_host_slab_fail_nonblocking = false;
		live_before = settled_live();
		idr_init(&idr);
	}

	void TearDown() override
	{
		tarel_host_slab_fail_after = -1;
		tarel_host_slab_fail_nonblocking = false;
		idr_destroy(&idr);
		EXPECT_TRUE(idr_is_empty(&idr));
		EXPECT_EQ(settled_live(), live_before) << "nodes leaked";
	}

	std::vector<RtEntry> check() { return RadixTreeChecker(&idr.idr_rt).run(); }
};

TEST_F(IdrTest, HandsOutTheLowestFreeId)
{
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(idr_alloc(&idr, ptr_of(i), 0, 0, GFP_KERNEL), i);
	EXPECT_EQ(idr_remove(&idr, 1), ptr_of(1));
	EXPECT_EQ(idr_find(&idr, 1), nullptr);
	EXPECT_EQ(idr_alloc(&idr, ptr_of(9), 0, 0, GFP_KERNEL), 1) << "1 is free again";
	EXPECT_EQ(idr_alloc(&idr, ptr_of(10), 0, 0, GFP_KERNEL), 5);
	EXPECT_EQ(idr_find(&idr, 1), ptr_of(9));
	EXPECT_EQ(idr_remove(&idr, 77), nullptr);
	check();
}

TEST_F(IdrTest, RangesAndTheirErrors)
{
	EXPECT_EQ(idr_alloc(&idr, ptr_of(1), 5, 6, GFP_KERNEL), 5);
	EXPECT_EQ(idr_alloc(&idr, ptr_of(2), 5, 6, GFP_KERNEL), -ENOSPC);
	EXPECT_EQ(idr_alloc(&idr, ptr_of(3), 1000, 0, GFP_KERNEL), 1000);
	EXPECT_EQ(idr_alloc(&idr, ptr_of(4), INT_MAX, 0, GFP_KERNEL), INT_MAX);
	EXPECT_EQ(idr_alloc(&idr, ptr_of(5), INT_MAX, 0, GFP_KERNEL), -ENOSPC);

	unsigned int warns = tarel_host_warn_count;
	EXPECT_EQ(idr_alloc(&idr, ptr_of(6), -1, 0, GFP_KERNEL), -EINVAL);
	EXPECT_EQ(idr_alloc(&idr, (void *)0x1001, 0, 0, GFP_KERNEL), -EINVAL)
		<< "an internal-entry pointer cannot be stored";
	EXPECT_GE(tarel_host_warn_count, warns + 1);

	u32 id = 7;
	EXPECT_EQ(idr_alloc_u32(&idr, ptr_of(7), &id, 9, GFP_KERNEL), 0);
	EXPECT_EQ(id, 7u);
	id = 10;
	EXPECT_EQ(idr_alloc_u32(&idr, ptr_of(8), &id, 9, GFP_KERNEL), -ENOSPC);
	EXPECT_EQ(id, 10u) << "nothing written on failure";
	check();
}

TEST_F(IdrTest, CyclicAllocationWrapsToTheLowestFree)
{
	for (int i = 0; i < 8; i++)
		EXPECT_EQ(idr_alloc_cyclic(&idr, ptr_of(i), 2, 8, GFP_KERNEL), i < 6 ? i + 2 : -ENOSPC);
	EXPECT_EQ(idr_remove(&idr, 4), ptr_of(2));
	EXPECT_EQ(idr_remove(&idr, 3), ptr_of(1));
	EXPECT_EQ(idr_alloc_cyclic(&idr, ptr_of(20), 2, 8, GFP_KERNEL), 3)
		<< "after 7 the search wraps to start";
	EXPECT_EQ(idr_alloc_cyclic(&idr, ptr_of(21), 2, 8, GFP_KERNEL), 4)
		<< "and goes on from the last one";
	EXPECT_EQ(idr_get_cursor(&idr), 5u);
	EXPECT_EQ(idr_remove(&idr, 2), ptr_of(0));
	EXPECT_EQ(idr_alloc_cyclic(&idr, ptr_of(22), 2, 8, GFP_KERNEL), 2);
	check();
}

TEST_F(IdrTest, BaseOneStartsAtTreeIndexZero)
{
	idr_init_base(&idr, 1);
	EXPECT_EQ(idr_alloc(&idr, ptr_of(1), 0, 0, GFP_KERNEL), 1);
	EXPECT_EQ(idr.idr_rt.rnode, ptr_of(1)) << "ID 1 is tree index 0";
	EXPECT_EQ(idr_find(&idr, 0), nullptr) << "below the base";
	EXPECT_EQ(idr_find(&idr, 1), ptr_of(1));
	EXPECT_EQ(idr_alloc(&idr, ptr_of(2), 0, 0, GFP_KERNEL), 2);
	EXPECT_EQ(idr_remove(&idr, 0), nullptr);
	EXPECT_EQ(idr_replace(&idr, ptr_of(3), 0), ERR_PTR(-ENOENT));

	int id = 0;
	EXPECT_EQ(idr_get_next(&idr, &id), ptr_of(1));
	EXPECT_EQ(id, 1);
	u32 uid = 0;
	EXPECT_EQ(idr_alloc_u32(&idr, ptr_of(4), &uid, 0, GFP_KERNEL), -ENOSPC)
		<< "a range entirely below the base";
	check();
}

int collect(int id, void *p, void *data)
{
	auto *seen = (std::vector<std::pair<int, void *>> *)data;
	seen->push_back({ id, p });
	return seen->size() == 100 ? 42 : 0;
}

TEST_F(IdrTest, NullReservesAnIdUntilReplacedOrRemoved)
{
	EXPECT_EQ(idr_alloc(&idr, ptr_of(0), 0, 0, GFP_KERNEL), 0);
	EXPECT_EQ(idr_alloc(&idr, nullptr, 0, 0, GFP_KERNEL), 1);
	EXPECT_EQ(idr_alloc(&idr, ptr_of(2), 0, 0, GFP_KERNEL), 2) << "1 is taken though NULL";

	std::vector<std::pair<int, void *>> seen;
	EXPECT_EQ(idr_for_each(&idr, collect, &seen), 0);
	ASSERT_EQ(seen.size(), 2u) << "the NULL ID is not visited";
	EXPECT_EQ(seen[1].first, 2);

	int id = 1;
	EXPECT_EQ(idr_get_next(&idr, &id), ptr_of(2));
	EXPECT_EQ(id, 2);

	EXPECT_EQ(idr_replace(&idr, ptr_of(1), 1), nullptr);
	EXPECT_EQ(idr_find(&idr, 1), ptr_of(1));
	EXPECT_EQ(idr_replace(&idr, nullptr, 1), ptr_of(1));
	EXPECT_EQ(idr_replace(&idr, ptr_of(5), 3), ERR_PTR(-ENOENT)) << "3 is free";
	EXPECT_EQ(idr_replace(&idr, (void *)0x1001, 0), ERR_PTR(-EINVAL));
	check();

	EXPECT_EQ(idr_remove(&idr, 1), nullptr);
	EXPECT_EQ(idr_alloc(&idr, ptr_of(9), 0, 0, GFP_KERNEL), 1) << "removing freed it";
	check();
}

TEST_F(IdrTest, WalksVisitIdsInOrderAndStopOnRequest)
{
	std::vector<int> ids;
	for (int i = 0; i < 300; i++) {
		int start = i * 1000;
		ASSERT_EQ(idr_alloc(&idr, ptr_of(i), start, 0, GFP_KERNEL), start);
		ids.push_back(start);
	}
	std::vector<std::pair<int, void *>> seen;
	EXPECT_EQ(idr_for_each(&idr, collect, &seen), 42) << "fn's nonzero result ends the walk";
	ASSERT_EQ(seen.size(), 100u);
	for (int i = 0; i < 100; i++)
		EXPECT_EQ(seen[i], std::make_pair(ids[i], ptr_of(i)));

	int n = 0, id;
	void *entry;
	idr_for_each_entry(&idr, entry, id) {
		EXPECT_EQ(id, ids[n]);
		EXPECT_EQ(entry, ptr_of(n));
		n++;
	}
	EXPECT_EQ(n, 300);

	unsigned long uid = 299001;
	EXPECT_EQ(idr_get_next_ul(&idr, &uid), nullptr);
	EXPECT_EQ(uid, 299001u);
}

TEST_F(IdrTest, IdsAboveIntMaxWarnInIntWalks)
{
	u32 id = 0x80000000u;
	ASSERT_EQ(idr_alloc_u32(&idr, ptr_of(1), &id, 0xffffffffu, GFP_KERNEL), 0);
	EXPECT_EQ(id, 0x80000000u);
	EXPECT_EQ(idr_find(&idr, 0x80000000u), ptr_of(1));

	unsigned int warns = tarel_host_warn_count;
	std::vector<std::pair<int, void *>> seen;
	EXPECT_EQ(idr_for_each(&idr, collect, &seen), 0);
	EXPECT_TRUE(seen.empty());
	int next = 5;
	EXPECT_EQ(idr_get_next(&idr, &next), nullptr);
	EXPECT_EQ(next, 5) << "not written";
	EXPECT_EQ(tarel_host_warn_count, warns + 2);
	unsigned long unext = 5;
	EXPECT_EQ(idr_get_next_ul(&idr, &unext), ptr_of(1));
	EXPECT_EQ(unext, 0x80000000u);
}

TEST_F(IdrTest, DeletedIdsAreFreeAllTheWayUp)
{
	for (int i = 0; i < 64 * 64; i++)
		ASSERT_EQ(idr_alloc(&idr, ptr_of(i), 0, 0, GFP_KERNEL), i);
	EXPECT_FALSE(radix_tree_tagged(&idr.idr_rt, IDR_FREE)) << "full up to the maximum";
	EXPECT_EQ(idr_remove(&idr, 1234), ptr_of(1234));
	EXPECT_TRUE(radix_tree_tagged(&idr.idr_rt, IDR_FREE));
	EXPECT_EQ(radix_tree_tag_get(&idr.idr_rt, 1234, IDR_FREE), 1);
	check();
	EXPECT_EQ(idr_alloc(&idr, ptr_of(1), 0, 0, GFP_KERNEL), 1234);

	for (int i = 0; i < 64 * 64; i++)
		EXPECT_NE(idr_remove(&idr, i), nullptr);
	EXPECT_EQ(idr.idr_rt.rnode, nullptr);
	EXPECT_TRUE(radix_tree_tagged(&idr.idr_rt, IDR_FREE))
		<< "the root keeps its free tag when the last node goes";
	EXPECT_EQ(idr.idr_rt.gfp_mask, (gfp_t)IDR_RT_MARKER);
}

TEST_F(IdrTest, PreloadLetsAnAtomicSectionAllocate)
{
	tarel_host_slab_fail_nonblocking = true;
	EXPECT_EQ(idr_alloc(&idr, ptr_of(1), 1 << 20, 0, GFP_NOWAIT), -ENOMEM);
	check();

	idr_preload(GFP_KERNEL);
	EXPECT_EQ(idr_alloc(&idr, ptr_of(1), 1 << 20, 0, GFP_NOWAIT), 1 << 20);
	EXPECT_EQ(idr_alloc(&idr, ptr_of(2), 1 << 30, 0, GFP_NOWAIT), 1 << 30);
	idr_preload_end();

	/* A failed preload still takes the lock, so the pairing holds. */
	tarel_host_slab_fail_after = 0;
	idr_preload(GFP_KERNEL);
	idr_preload_end();
	tarel_host_slab_fail_after = -1;
	tarel_host_slab_fail_nonblocking = false;
	check();
}

TEST_F(IdrTest, RandomSequenceMatchesModel)
{
	std::mt19937_64 rng(7);
	std::map<int, void *> model;
	unsigned long serial = 1;

	for (int step = 0; step < 3000; step++) {
		unsigned int op = rng() % 10;
		if (op < 5) {
			int start = rng() % 3 ? rng() % 200 : rng() % 100000;
			int end = rng() % 4 ? 0 : start + 1 + rng() % 300;
			void *p = rng() % 10 ? ptr_of(serial++) : nullptr;
			int expected = -ENOSPC;
			for (long i = start; i < (end > 0 ? end : (long)INT_MAX + 1); i++)
				if (!model.count((int)i)) {
					expected = (int)i;
					break;
				}
			ASSERT_EQ(idr_alloc(&idr, p, start, end, GFP_KERNEL), expected)
				<< "step " << step << " range " << start << ".." << end;
			if (expected >= 0)
				model[expected] = p;
		} else if (op < 8 && !model.empty()) {
			auto it = std::next(model.begin(), rng() % model.size());
			ASSERT_EQ(idr_remove(&idr, it->first), it->second);
			model.erase(it);
		} else if (!model.empty()) {
			auto it = std::next(model.begin(), rng() % model.size());
			void *p = ptr_of(serial++);
			ASSERT_EQ(idr_replace(&idr, p, it->first), it->second);
			it->second = p;
		}

		std::vector<RtEntry> entries = check();
		ASSERT_FALSE(HasFatalFailure()) << "step " << step;
		int probe = rng() % 300;
		auto it = model.find(probe);
		ASSERT_EQ(idr_find(&idr, probe), it == model.end() ? nullptr : it->second);
		int next = probe;
		void *got = idr_get_next(&idr, &next);
		auto nit = model.lower_bound(probe);
		while (nit != model.end() && !nit->second)
			++nit;
		if (nit == model.end()) {
			ASSERT_EQ(got, nullptr);
		} else {
			ASSERT_EQ(got, nit->second);
			ASSERT_EQ(next, nit->first);
		}
	}
}

/* --- IDA --- */

class IdaTest : public ::testing::Test {
protected:
	struct ida ida;
	long live_before = 0;

	void SetUp() override
	{
		idr_setup_once();
		tarel_host_slab_fail_after = -1;
		tarel_host_slab_fail_nonblocking = false;
		live_before = settled_live();
		ida_init(&ida);
	}

	void TearDown() override
	{
		tarel_host_slab_fail_after = -1;
		tarel_host_slab_fail_nonblocking = false;
		ida_destroy(&ida);
		EXPECT_TRUE(ida_is_empty(&ida));
		EXPECT_EQ(settled_live(), live_before) << "nodes or bitmaps leaked";
	}

	std::vector<RtEntry> check() { return RadixTreeChecker(&ida.ida_rt).run(); }
};

TEST_F(IdaTest, InlineWordBecomesABitmapAtId62)
{
	for (int i = 0; i < 62; i++)
		ASSERT_EQ(ida_alloc(&ida, GFP_KERNEL), i);
	uintptr_t word = (uintptr_t)ida.ida_rt.rnode;
	EXPECT_TRUE(radix_tree_exceptional_entry((void *)word)) << "IDs 0-61 fit inline";
	EXPECT_EQ(word, ~(uintptr_t)1) << "bits 2-63 set, bit 1 the marker";

	ASSERT_EQ(ida_alloc(&ida, GFP_KERNEL), 62);
	void *entry = ida.ida_rt.rnode;
	ASSERT_FALSE(radix_tree_exception(entry)) << "ID 62 needs the bitmap";
	auto *bitmap = (struct ida_bitmap *)entry;
	EXPECT_EQ(bitmap->bitmap[0], 0x7fffffffffffffffUL);
	EXPECT_EQ(bitmap->bitmap[1], 0UL);
	for (int i = 63; i < 1100; i++)
		ASSERT_EQ(ida_alloc(&ida, GFP_KERNEL), i);
	check();

	/* Emptying a block removes its slot. */
	for (int i = 1024; i < 1100; i++)
		ida_free(&ida, i);
	for (int i = 0; i < 1024; i++)
		ida_free(&ida, i);
	EXPECT_TRUE(ida_is_empty(&ida));
}

TEST_F(IdaTest, InlineBlocksKeepCountsAboveTheRoot)
{
	/* Several blocks, each still inline, then one converted. */
	for (int b = 0; b < 4; b++)
		ASSERT_EQ(ida_alloc_min(&ida, b * 1024 + 5, GFP_KERNEL), b * 1024 + 5);
	auto entries = check();
	ASSERT_EQ(entries.size(), 4u);
	ASSERT_EQ(ida_alloc_min(&ida, 2048 + 100, GFP_KERNEL), 2048 + 100);
	entries = check();
	EXPECT_FALSE(radix_tree_exception(entries[2].item));
	ida_free(&ida, 2048 + 5);
	ida_free(&ida, 2048 + 100);
	entries = check();
	EXPECT_EQ(entries.size(), 3u) << "the block's bitmap was freed with its last ID";
}

TEST_F(IdaTest, RangesAndFreeing)
{
	EXPECT_EQ(ida_alloc_range(&ida, 10, 5, GFP_KERNEL), -ENOSPC);
	EXPECT_TRUE(ida_is_empty(&ida)) << "nothing left allocated";
	EXPECT_EQ(ida_alloc_range(&ida, 3, 4, GFP_KERNEL), 3);
	EXPECT_EQ(ida_alloc_range(&ida, 3, 4, GFP_KERNEL), 4);
	EXPECT_EQ(ida_alloc_range(&ida, 3, 4, GFP_KERNEL), -ENOSPC);
	EXPECT_EQ(ida_alloc_range(&ida, 0x80000000u, ~0u, GFP_KERNEL), -ENOSPC);
	EXPECT_EQ(ida_alloc_max(&ida, 2, GFP_KERNEL), 0);
	EXPECT_EQ(ida_alloc_range(&ida, INT_MAX, ~0u, GFP_KERNEL), INT_MAX);
	EXPECT_EQ(ida_alloc_range(&ida, INT_MAX, ~0u, GFP_KERNEL), -ENOSPC);
	check();

	unsigned int warns = tarel_host_warn_count;
	ida_free(&ida, 7);
	EXPECT_EQ(tarel_host_warn_count, warns + 1);
	EXPECT_STREQ(last_warning(), "ida_free called for id=7 which is not allocated.\n");
	ida_free(&ida, 5000);
	EXPECT_STREQ(last_warning(), "ida_free called for id=5000 which is not allocated.\n");
	ida_free(&ida, (unsigned int)-3);
	EXPECT_EQ(tarel_host_warn_count, warns + 2) << "negative IDs are ignored";
	EXPECT_EQ(ida_alloc_range(&ida, 3, 10, GFP_KERNEL), 5) << "nothing changed";

	ida_free(&ida, 4);
	EXPECT_EQ(ida_alloc_range(&ida, 0, 10, GFP_KERNEL), 1);
	EXPECT_EQ(ida_alloc_range(&ida, 3, 10, GFP_KERNEL), 4);
	check();
}

TEST_F(IdaTest, RefillsItsReserveOutsideTheLock)
{
	/* Under the lock nothing may sleep: every allocation there fails and
	 * the IDA must refill with the caller's flags and try again. */
	tarel_host_slab_fail_nonblocking = true;
	for (int i = 0; i < 70; i++)
		ASSERT_EQ(ida_alloc(&ida, GFP_KERNEL), i);
	ASSERT_EQ(ida_alloc_min(&ida, 5 << 20, GFP_KERNEL), 5 << 20);
	check();
}

TEST_F(IdaTest, ReportsNoMemoryInsteadOfRetryingForever)
{
	ASSERT_EQ(ida_alloc(&ida, GFP_KERNEL), 0);
	tarel_host_slab_fail_after = 0;
	EXPECT_EQ(ida_alloc_min(&ida, 1 << 20, GFP_KERNEL), -ENOMEM);
	for (int i = 1; i < 62; i++)
		ASSERT_EQ(ida_alloc(&ida, GFP_KERNEL), i) << "the inline word needs no memory";
	EXPECT_EQ(ida_alloc(&ida, GFP_KERNEL), -ENOMEM) << "ID 62 needs a bitmap";
	tarel_host_slab_fail_after = -1;
	EXPECT_EQ(ida_alloc(&ida, GFP_KERNEL), 62);
	check();

	/* A spare bitmap in hand must not hide an empty node reserve: drain
	 * the reserve through a tree that cannot sleep for its nodes. */
	ASSERT_EQ(ida_pre_get(&ida, GFP_KERNEL), 1);
	radix_tree_root drain;
	INIT_RADIX_TREE(&drain, GFP_ATOMIC);
	tarel_host_slab_fail_nonblocking = true;
	EXPECT_EQ(radix_tree_insert(&drain, ULONG_MAX, ptr_of(1)), -ENOMEM);
	tarel_host_slab_fail_nonblocking = false;
	tarel_host_slab_fail_after = 0;
	EXPECT_EQ(ida_alloc_min(&ida, 1 << 20, GFP_KERNEL), -ENOMEM);
	tarel_host_slab_fail_after = -1;
	drain.gfp_mask = GFP_KERNEL;
	ASSERT_EQ(radix_tree_insert(&drain, ULONG_MAX, ptr_of(1)), 0);
	EXPECT_EQ(radix_tree_delete(&drain, ULONG_MAX), ptr_of(1));
}

TEST_F(IdaTest, RandomSequenceMatchesModel)
{
	std::mt19937_64 rng(11);
	std::set<unsigned int> model;

	for (int step = 0; step < 4000; step++) {
		if (rng() % 3 || model.empty()) {
			unsigned int min, max;
			switch (rng() % 3) {
			case 0:
				min = rng() % 1200;
				break;
			case 1:
				min = rng() % (1 << 22);
				break;
			default:
				min = INT_MAX - rng() % 3000;
				break;
			}
			max = rng() % 4 ? ~0u : min + rng() % 2000;
			long expected = -ENOSPC;
			for (long i = min; i <= (long)std::min<unsigned int>(max, INT_MAX); i++)
				if (!model.count((unsigned int)i)) {
					expected = i;
					break;
				}
			ASSERT_EQ(ida_alloc_range(&ida, min, max, GFP_KERNEL), expected)
				<< "step " << step << " range " << min << ".." << max;
			if (expected >= 0)
				model.insert((unsigned int)expected);
		} else {
			auto it = std::next(model.begin(), rng() % model.size());
			ida_free(&ida, *it);
			model.erase(it);
		}
		check();
		ASSERT_FALSE(HasFatalFailure()) << "step " << step;
	}
	ida_destroy(&ida);
	EXPECT_TRUE(ida_is_empty(&ida));
}

} // namespace
