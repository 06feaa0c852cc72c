/* Radix tree: shapes the tree must take, walks, multi-order entries with
 * split and join, preloading and allocation failure, a long random
 * sequence checked against std::map with the structure verified after
 * every step, and lock-free readers against a writer. */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include <tarel/radix-tree.h>
#include <tarel/rcupdate.h>

#include "radix_tree_check.h"
#include "support/host_services.h"

extern "C" {
extern unsigned int tarel_host_warn_count;
}

namespace {

void *make_item(unsigned long serial)
{
	return (void *)(uintptr_t)((serial << 4) + 16);
}

void *make_exceptional(unsigned long serial)
{
	return (void *)(uintptr_t)((serial << 4) + 16 + RADIX_TREE_EXCEPTIONAL_ENTRY);
}

radix_tree_node *to_node(void *entry)
{
	return RadixTreeChecker::to_node(entry);
}

void radix_setup_once()
{
	static bool done = [] {
		radix_tree_init();
		return true;
	}();
	(void)done;
}

class RadixTree : public ::testing::Test {
protected:
	radix_tree_root root;
	long live_before = 0;

	void SetUp() override
	{
		radix_setup_once();
		tarel_host_slab_fail_after = -1;
		tarel_host_slab_fail_nonblocking = false;
		rcu_barrier();
		radix_tree_cpu_dead(0);
		live_before = tarel_host_slab_live();
		INIT_RADIX_TREE(&root, GFP_KERNEL);
	}

	void TearDown() override
	{
		tarel_host_slab_fail_after = -1;
		tarel_host_slab_fail_nonblocking = false;
		empty_tree();
		EXPECT_EQ(root.rnode, nullptr);
		rcu_barrier();
		radix_tree_cpu_dead(0);
		EXPECT_EQ(tarel_host_slab_live(), live_before) << "nodes leaked";
	}

	void empty_tree()
	{
		radix_tree_iter iter;
		void **slot;

		radix_tree_for_each_slot(slot, &root, &iter, 0)
			radix_tree_iter_delete(&root, &iter, slot);
	}

	std::vector<RtEntry> check(RtCheckOptions opts = {})
	{
		return RadixTreeChecker(&root, opts).run();
	}

	radix_tree_node *top() { return to_node(root.rnode); }
};

TEST_F(RadixTree, EmptyTreeHasNothing)
{
	radix_tree_iter iter;
	void *results[4];

	EXPECT_EQ(radix_tree_lookup(&root, 0), nullptr);
	EXPECT_EQ(radix_tree_lookup(&root, 12345), nullptr);
	EXPECT_EQ(radix_tree_lookup_slot(&root, 0), nullptr);
	EXPECT_EQ(radix_tree_tag_get(&root, 0, 0), 0);
	EXPECT_EQ(radix_tree_tag_clear(&root, 3, 1), nullptr);
	EXPECT_EQ(radix_tree_delete(&root, 0), nullptr);
	EXPECT_EQ(radix_tree_delete(&root, ULONG_MAX), nullptr);
	radix_tree_iter_init(&iter, 0);
	EXPECT_EQ(radix_tree_next_chunk(&root, &iter, 0), nullptr);
	EXPECT_EQ(radix_tree_gang_lookup(&root, results, 0, 4), 0u);
	EXPECT_EQ(radix_tree_gang_lookup_tag(&root, results, 0, 4, 2), 0u);
}

TEST_F(RadixTree, IndexZeroLivesInTheRootUntilIndex64Arrives)
{
	void *a = make_item(1), *b = make_item(2);

	ASSERT_EQ(radix_tree_insert(&root, 0, a), 0);
	EXPECT_EQ(root.rnode, a) << "a lone index 0 needs no node";

	ASSERT_EQ(radix_tree_insert(&root, 64, b), 0);
	ASSERT_TRUE(radix_tree_is_internal_node(root.rnode));
	radix_tree_node *t = top();
	EXPECT_EQ(t->shift, 6);
	EXPECT_EQ(t->count, 2);
	ASSERT_TRUE(radix_tree_is_internal_node(t->slots[0]));
	ASSERT_TRUE(radix_tree_is_internal_node(t->slots[1]));
	EXPECT_EQ(to_node(t->slots[0])->slots[0], a);
	EXPECT_EQ(to_node(t->slots[1])->slots[0], b);
	EXPECT_EQ(radix_tree_lookup(&root, 0), a);
	EXPECT_EQ(radix_tree_lookup(&root, 64), b);
	EXPECT_EQ(radix_tree_lookup(&root, 65), nullptr);
	EXPECT_EQ(radix_tree_insert(&root, 64, a), -EEXIST);
	EXPECT_EQ(radix_tree_insert(&root, 3, nullptr), -EINVAL);
	check();
}

TEST_F(RadixTree, ShrinkingLeavesRetryForReadersStillInTheOldNode)
{
	void *a = make_item(1), *b = make_item(2);

	ASSERT_EQ(radix_tree_insert(&root, 0, a), 0);
	ASSERT_EQ(radix_tree_insert(&root, 64, b), 0);
	radix_tree_node *bottom0 = to_node(top()->slots[0]);

	/* A reader inside its section keeps freed nodes alive. */
	rcu_read_lock();
	EXPECT_EQ(radix_tree_delete(&root, 64), b);
	EXPECT_EQ(root.rnode, a) << "two levels shrink back to the root pointer";
	EXPECT_EQ(bottom0->slots[0], RADIX_TREE_RETRY)
		<< "a reader holding the old slot must be sent back to the root";
	EXPECT_EQ(bottom0->count, 0);
	rcu_read_unlock();

	EXPECT_EQ(radix_tree_delete(&root, 0), a);
	EXPECT_EQ(root.rnode, nullptr);
}

TEST_F(RadixTree, LastIndexIsStoredElevenLevelsDown)
{
	void *a = make_item(1);

	ASSERT_EQ(radix_tree_insert(&root, ULONG_MAX, a), 0);
	EXPECT_EQ(top()->shift, 60);
	RadixTreeChecker checker(&root);
	auto entries = checker.run();
	EXPECT_EQ(checker.nodes(), 11u);
	ASSERT_EQ(entries.size(), 1u);
	EXPECT_EQ(entries[0].index, ULONG_MAX);
	EXPECT_EQ(radix_tree_lookup(&root, ULONG_MAX), a);
	EXPECT_EQ(radix_tree_lookup(&root, ULONG_MAX - 1), nullptr);
	EXPECT_EQ(radix_tree_lookup(&root, 0), nullptr);
	EXPECT_EQ(radix_tree_delete(&root, ULONG_MAX), a);
	EXPECT_EQ(root.rnode, nullptr) << "every level left empty is freed";
}

TEST_F(RadixTree, OrderTwoEntryTakesFourSlots)
{
	void *a = make_item(1), *z = make_item(2);

	ASSERT_EQ(radix_tree_insert(&root, 0, z), 0);
	ASSERT_EQ(radix_tree_insert(&root, 1, z), 0);
	ASSERT_EQ(__radix_tree_insert(&root, 4, 2, a), 0);
	radix_tree_node *n = top();
	EXPECT_EQ(n->shift, 0);
	EXPECT_EQ(n->slots[4], a);
	for (int i = 5; i < 8; i++)
		EXPECT_TRUE(RadixTreeChecker::is_sibling(n, n->slots[i])) << "slot " << i;
	EXPECT_EQ(n->count, 6);
	for (unsigned long i = 4; i < 8; i++)
		EXPECT_EQ(radix_tree_lookup(&root, i), a) << "index " << i;
	EXPECT_EQ(radix_tree_lookup(&root, 8), nullptr);
	EXPECT_EQ(radix_tree_insert(&root, 7, z), -EEXIST);
	EXPECT_EQ(__radix_tree_insert(&root, 0, 3, a), -EEXIST) << "overlaps both entries";

	radix_tree_tag_set(&root, 6, 1);
	EXPECT_EQ(radix_tree_tag_get(&root, 4, 1), 1) << "the tag belongs to the whole entry";
	check();

	EXPECT_EQ(radix_tree_delete(&root, 6), a);
	EXPECT_EQ(n->count, 2) << "deleting any index drops the whole range";
	for (int i = 4; i < 8; i++)
		EXPECT_EQ(n->slots[i], nullptr);
	EXPECT_FALSE(radix_tree_tagged(&root, 1));
	check();
}

unsigned int update_calls;
radix_tree_node *updated_node;

void note_update(radix_tree_node *node)
{
	update_calls++;
	updated_node = node;
}

TEST_F(RadixTree, ReplacingKeepsCountsAndRemovesEmptiedNodes)
{
	for (unsigned long i = 64; i < 68; i++)
		ASSERT_EQ(radix_tree_insert(&root, i, make_item(i)), 0);
	ASSERT_EQ(radix_tree_insert(&root, 5000, make_item(5000)), 0);

	radix_tree_node *node, *bottom = nullptr;
	void **slot;
	update_calls = 0;
	for (unsigned long i = 64; i < 68; i++) {
		ASSERT_EQ(__radix_tree_lookup(&root, i, &node, &slot), make_item(i));
		bottom = node;
		__radix_tree_replace(&root, node, slot, make_exceptional(i), note_update);
	}
	EXPECT_EQ(update_calls, 4u);
	EXPECT_EQ(updated_node, bottom);
	EXPECT_EQ(bottom->exceptional, 4);
	EXPECT_EQ(bottom->count, 4);
	check();

	/* Emptying a node slot by slot through the user's own replacements
	 * removes it once nothing is left. */
	__radix_tree_delete_node(&root, bottom, note_update);
	EXPECT_EQ(radix_tree_lookup(&root, 64), make_exceptional(64)) << "a busy node stays";
	for (unsigned long i = 64; i < 68; i++) {
		ASSERT_EQ(__radix_tree_lookup(&root, i, &node, &slot), make_exceptional(i));
		__radix_tree_replace(&root, node, slot, nullptr, note_update);
	}
	EXPECT_EQ(update_calls, 8u);
	auto entries = check();
	ASSERT_EQ(entries.size(), 1u);
	EXPECT_EQ(entries[0].index, 5000u);
	EXPECT_EQ(radix_tree_lookup(&root, 65), nullptr);

	/* Replacing the root entry needs no node. */
	empty_tree();
	ASSERT_EQ(radix_tree_insert(&root, 0, make_item(1)), 0);
	radix_tree_replace_slot(&root, radix_tree_lookup_slot(&root, 0), make_item(2));
	EXPECT_EQ(radix_tree_lookup(&root, 0), make_item(2));
}

TEST_F(RadixTree, TagsAggregateUpToTheRoot)
{
	const unsigned long idx[] = { 1, 70, 5000, 1UL << 40 };
	for (unsigned long i : idx)
		ASSERT_EQ(radix_tree_insert(&root, i, make_item(i)), 0);

	EXPECT_EQ(radix_tree_tag_set(&root, 5000, 0), make_item(5000));
	EXPECT_EQ(radix_tree_tag_set(&root, 70, 0), make_item(70));
	EXPECT_TRUE(radix_tree_tagged(&root, 0));
	EXPECT_FALSE(radix_tree_tagged(&root, 1));
	EXPECT_EQ(radix_tree_tag_get(&root, 5000, 0), 1);
	EXPECT_EQ(radix_tree_tag_get(&root, 1, 0), 0);
	check();

	EXPECT_EQ(radix_tree_tag_clear(&root, 5000, 0), make_item(5000));
	EXPECT_TRUE(radix_tree_tagged(&root, 0)) << "index 70 still carries it";
	EXPECT_EQ(radix_tree_tag_clear(&root, 71, 0), nullptr) << "absent index";
	EXPECT_EQ(radix_tree_tag_clear(&root, 70, 0), make_item(70));
	EXPECT_FALSE(radix_tree_tagged(&root, 0)) << "the last clear reaches the root";

	radix_tree_iter iter;
	radix_tree_iter_init(&iter, 0);
	EXPECT_EQ(radix_tree_next_chunk(&root, &iter, RADIX_TREE_ITER_TAGGED | 0), nullptr);
	check();

	/* A deleted entry takes its tags with it. */
	radix_tree_tag_set(&root, 1UL << 40, 2);
	EXPECT_EQ(radix_tree_delete(&root, 1UL << 40), make_item(1UL << 40));
	EXPECT_FALSE(radix_tree_tagged(&root, 2));
	check();
}

TEST_F(RadixTree, WalksStopAtHolesAndAtTheLastIndex)
{
	radix_tree_iter iter;
	void **slot;
	std::vector<unsigned long> seen;

	for (unsigned long i : { 0UL, 1UL, 3UL })
		ASSERT_EQ(radix_tree_insert(&root, i, make_item(i + 1)), 0);
	radix_tree_for_each_contig(slot, &root, &iter, 0)
		seen.push_back(iter.index);
	EXPECT_EQ(seen, (std::vector<unsigned long>{ 0, 1 })) << "a contiguous walk stops at 2";
	empty_tree();

	seen.clear();
	for (unsigned long i : { ULONG_MAX - 64, ULONG_MAX - 1, ULONG_MAX })
		ASSERT_EQ(radix_tree_insert(&root, i, make_item(5)), 0);
	radix_tree_for_each_slot(slot, &root, &iter, ULONG_MAX - 100)
		seen.push_back(iter.index);
	EXPECT_EQ(seen, (std::vector<unsigned long>{ ULONG_MAX - 64, ULONG_MAX - 1, ULONG_MAX }))
		<< "next_index wraps to 0 after the last index and the walk ends";

	/* Resuming after the very last entry must not start over at 0. */
	seen.clear();
	radix_tree_for_each_slot(slot, &root, &iter, ULONG_MAX - 100) {
		seen.push_back(iter.index);
		slot = radix_tree_iter_resume(slot, &iter);
		ASSERT_LE(seen.size(), 3u);
	}
	EXPECT_EQ(seen.size(), 3u);

	void *results[4];
	EXPECT_EQ(radix_tree_gang_lookup(&root, results, 0, 0), 0u) << "max_items 0";

	/* In the chunk that ends the index space (its next_index is 0), the
	 * walk must still step over siblings and into child nodes. */
	empty_tree();
	const unsigned long last_node = ULONG_MAX - 4095;
	ASSERT_EQ(__radix_tree_insert(&root, last_node, 9, make_item(1)), 0);
	ASSERT_EQ(radix_tree_insert(&root, last_node + 520, make_item(2)), 0);
	ASSERT_EQ(radix_tree_insert(&root, last_node + 530, make_item(3)), 0);
	ASSERT_EQ(radix_tree_insert(&root, ULONG_MAX, make_item(4)), 0);
	ASSERT_EQ(radix_tree_gang_lookup(&root, results, 5, 4), 4u);
	EXPECT_EQ(results[1], make_item(2));
	EXPECT_EQ(results[3], make_item(4));
	unsigned long indices[4];
	void **slots[4];
	ASSERT_EQ(radix_tree_gang_lookup_slot(&root, slots, indices, last_node + 521, 4), 2u);
	EXPECT_EQ(indices[0], last_node + 530);
	EXPECT_EQ(indices[1], ULONG_MAX);
	check();
}

TEST_F(RadixTree, GangLookupsReturnEntriesInIndexOrder)
{
	const unsigned long idx[] = { 2, 63, 64, 4096, 99999, 1UL << 33 };
	for (unsigned long i : idx)
		ASSERT_EQ(radix_tree_insert(&root, i, make_item(i)), 0);
	ASSERT_EQ(__radix_tree_insert(&root, 128, 6, make_item(128)), 0);
	radix_tree_tag_set(&root, 63, 1);
	radix_tree_tag_set(&root, 150, 1); /* inside the order-6 entry */
	radix_tree_tag_set(&root, 1UL << 33, 1);

	void *results[16];
	unsigned long indices[16];
	void **slots[16];
	ASSERT_EQ(radix_tree_gang_lookup(&root, results, 63, 4), 4u);
	EXPECT_EQ(results[0], make_item(63));
	EXPECT_EQ(results[1], make_item(64));
	EXPECT_EQ(results[2], make_item(128));
	EXPECT_EQ(results[3], make_item(4096));

	ASSERT_EQ(radix_tree_gang_lookup(&root, results, 130, 16), 4u)
		<< "a walk starting inside a multi-order entry returns it";
	EXPECT_EQ(results[0], make_item(128));

	ASSERT_EQ(radix_tree_gang_lookup_slot(&root, slots, indices, 3, 16), 6u);
	EXPECT_EQ(indices[0], 63u);
	EXPECT_EQ(indices[2], 128u);
	EXPECT_EQ(*slots[5], make_item(1UL << 33));

	ASSERT_EQ(radix_tree_gang_lookup_tag(&root, results, 0, 16, 1), 3u);
	EXPECT_EQ(results[0], make_item(63));
	EXPECT_EQ(results[1], make_item(128));
	EXPECT_EQ(results[2], make_item(1UL << 33));
	ASSERT_EQ(radix_tree_gang_lookup_tag_slot(&root, slots, 64, 16, 1), 2u);
	EXPECT_EQ(*slots[0], make_item(128));
	EXPECT_EQ(radix_tree_gang_lookup_tag(&root, results, 0, 16, 2), 0u);
	check();
}

/* Replaces the retry entries a split left in [start, last] with fresh
 * items; returns how many entries there were. */
unsigned int fill_split(radix_tree_root *root, unsigned long start, unsigned long last,
			unsigned long serial, std::vector<void *> *items = nullptr)
{
	radix_tree_iter iter;
	void **slot;
	unsigned int n = 0;

	radix_tree_for_each_slot(slot, root, &iter, start) {
		if (iter.index > last)
			break;
		EXPECT_EQ(*slot, RADIX_TREE_RETRY) << "index " << iter.index;
		void *item = make_item(serial + n++);
		if (items)
			items->push_back(item);
		radix_tree_iter_replace(root, &iter, slot, item);
	}
	return n;
}

TEST_F(RadixTree, SplitLeavesRetryEntriesCarryingTheOldTags)
{
	void *a = make_item(1);

	ASSERT_EQ(radix_tree_insert(&root, 0, make_item(99)), 0);
	ASSERT_EQ(__radix_tree_insert(&root, 4, 2, a), 0);
	radix_tree_tag_set(&root, 4, 0);
	radix_tree_tag_set(&root, 4, 2);

	ASSERT_EQ(radix_tree_split(&root, 5, 0), 0);
	radix_tree_node *n = top();
	for (int i = 4; i < 8; i++) {
		EXPECT_EQ(n->slots[i], RADIX_TREE_RETRY) << "slot " << i;
		EXPECT_TRUE(n->tags[0][0] >> i & 1) << "slot " << i;
		EXPECT_FALSE(n->tags[1][0] >> i & 1) << "slot " << i;
		EXPECT_TRUE(n->tags[2][0] >> i & 1) << "slot " << i;
	}
	check({ .allow_retry = true });

	EXPECT_EQ(fill_split(&root, 4, 7, 10), 4u);
	auto entries = check();
	ASSERT_EQ(entries.size(), 5u);
	for (int i = 1; i < 5; i++) {
		EXPECT_EQ(entries[i].index, (unsigned long)i + 3);
		EXPECT_EQ(entries[i].order, 0u);
		EXPECT_EQ(entries[i].tags, 5u);
	}

	EXPECT_EQ(radix_tree_split(&root, 40, 0), -ENOENT) << "nothing there";
	EXPECT_EQ(radix_tree_split(&root, 4, 1), -EINVAL) << "larger than the entry";
	check();

	radix_tree_root lone;
	INIT_RADIX_TREE(&lone, GFP_KERNEL);
	ASSERT_EQ(radix_tree_insert(&lone, 0, a), 0);
	EXPECT_EQ(radix_tree_split(&lone, 0, 0), -ENOENT) << "the root slot cannot be split";
	EXPECT_EQ(radix_tree_delete(&lone, 0), a);
}

TEST_F(RadixTree, SplitBuildsNewLevelsBelowTheEntry)
{
	const unsigned long base = 1UL << 18;
	void *big = make_exceptional(7);

	ASSERT_EQ(__radix_tree_insert(&root, base, 12, big), 0);
	radix_tree_tag_set(&root, base + 100, 1);
	long live = tarel_host_slab_live();

	ASSERT_EQ(radix_tree_split_preload(12, 0, GFP_KERNEL), 0);
	EXPECT_EQ(tarel_host_slab_live() - live, 65) << "one node of shift 6 and 64 bottom nodes";
	live = tarel_host_slab_live();
	ASSERT_EQ(radix_tree_split(&root, base + 5, 0), 0);
	radix_tree_preload_end();
	EXPECT_EQ(tarel_host_slab_live() - live, 65);
	check({ .allow_retry = true });

	EXPECT_EQ(fill_split(&root, base, base + 4095, 1000), 4096u);
	auto entries = check();
	ASSERT_EQ(entries.size(), 4096u);
	EXPECT_EQ(entries[4095].index, base + 4095);
	EXPECT_EQ(entries[4095].tags, 2u);
	EXPECT_EQ(radix_tree_lookup(&root, base + 77), make_item(1077));

	/* Splitting into orders at a level above the bottom. */
	empty_tree();
	ASSERT_EQ(__radix_tree_insert(&root, base, 12, big), 0);
	ASSERT_EQ(radix_tree_split(&root, base, 8), 0);
	EXPECT_EQ(fill_split(&root, base, base + 4095, 5000), 16u);
	entries = check();
	ASSERT_EQ(entries.size(), 16u);
	EXPECT_EQ(entries[3].index, base + 3 * 256);
	EXPECT_EQ(entries[3].order, 8u);
}

TEST_F(RadixTree, FailedSplitPutsTheEntryBack)
{
	const unsigned long base = 1UL << 18;
	void *big = make_exceptional(3);

	ASSERT_EQ(__radix_tree_insert(&root, base, 12, big), 0);
	radix_tree_tag_set(&root, base, 0);
	unsigned int warns = tarel_host_warn_count;

	tarel_host_slab_fail_after = 10; /* runs out halfway through */
	EXPECT_EQ(radix_tree_split(&root, base, 0), -ENOMEM);
	tarel_host_slab_fail_after = -1;
	EXPECT_EQ(tarel_host_warn_count, warns + 1) << "the caller forgot to preload";

	auto entries = check();
	ASSERT_EQ(entries.size(), 1u);
	EXPECT_EQ(entries[0].item, big);
	EXPECT_EQ(entries[0].order, 12u);
	EXPECT_EQ(entries[0].tags, 1u);
	EXPECT_EQ(radix_tree_lookup(&root, base + 4000), big);
}

TEST_F(RadixTree, JoinCollapsesARangeKeepingTagsAndCounts)
{
	ASSERT_EQ(radix_tree_insert(&root, 1, make_item(1)), 0);
	ASSERT_EQ(radix_tree_insert(&root, 8, make_exceptional(8)), 0);
	ASSERT_EQ(radix_tree_insert(&root, 9, make_exceptional(9)), 0);
	ASSERT_EQ(radix_tree_insert(&root, 10, make_item(10)), 0);
	radix_tree_tag_set(&root, 10, 1);
	radix_tree_tag_set(&root, 8, 2);

	void *j = make_exceptional(100);
	ASSERT_EQ(radix_tree_join(&root, 9, 2, j), 0);
	auto entries = check();
	ASSERT_EQ(entries.size(), 2u);
	EXPECT_EQ(entries[1].index, 8u);
	EXPECT_EQ(entries[1].order, 2u);
	EXPECT_EQ(entries[1].item, j);
	EXPECT_EQ(entries[1].tags, 6u);
	EXPECT_EQ(top()->exceptional, 4);

	/* A smaller join over that entry replaces it where it starts; the
	 * counts must follow what the slots now hold. */
	void *k = make_item(200);
	ASSERT_EQ(radix_tree_join(&root, 8, 1, k), 0);
	entries = check();
	EXPECT_EQ(radix_tree_lookup(&root, 11), k);
	EXPECT_EQ(top()->exceptional, 0);

	/* Joining across levels frees the subtrees it covers. */
	for (unsigned long i = 4096; i < 4096 + 200; i += 7)
		ASSERT_EQ(radix_tree_insert(&root, i, make_item(i)), 0);
	ASSERT_EQ(radix_tree_join(&root, 4096 + 1000, 12, make_item(4096)), 0);
	entries = check();
	ASSERT_EQ(entries.back().index, 4096u);
	EXPECT_EQ(entries.back().order, 12u);
}

TEST_F(RadixTree, InsertWithoutMemoryChangesNothingStored)
{
	for (unsigned long i = 0; i < 200; i += 3)
		ASSERT_EQ(radix_tree_insert(&root, i, make_item(i)), 0);

	for (long after : { 0L, 1L, 2L }) {
		tarel_host_slab_fail_after = after;
		EXPECT_EQ(radix_tree_insert(&root, 1UL << 30, make_item(1)), -ENOMEM);
		tarel_host_slab_fail_after = -1;
		auto entries = check({ .allow_empty_nodes = true });
		ASSERT_EQ(entries.size(), 67u);
		EXPECT_EQ(radix_tree_lookup(&root, 99), make_item(99));
	}
	ASSERT_EQ(radix_tree_insert(&root, 1UL << 30, make_item(1)), 0);
	check();
}

TEST_F(RadixTree, PreloadServesInsertionsThatCannotSleep)
{
	INIT_RADIX_TREE(&root, GFP_ATOMIC);
	tarel_host_slab_fail_nonblocking = true;

	EXPECT_EQ(radix_tree_insert(&root, 1UL << 40, make_item(1)), -ENOMEM);
	EXPECT_EQ(root.rnode, nullptr);

	ASSERT_EQ(radix_tree_preload(GFP_KERNEL), 0);
	EXPECT_EQ(radix_tree_insert(&root, 1UL << 40, make_item(1)), 0);
	EXPECT_EQ(radix_tree_insert(&root, 12345, make_item(2)), 0);
	radix_tree_preload_end();
	check();

	/* Without the sleeping flags a maybe-preload only takes the lock. */
	ASSERT_EQ(radix_tree_maybe_preload(GFP_NOWAIT), 0);
	radix_tree_preload_end();
	ASSERT_EQ(radix_tree_maybe_preload_order(GFP_KERNEL, 9), 0);
	radix_tree_preload_end();
	EXPECT_EQ(radix_tree_maybe_preload_order(GFP_KERNEL, 64), -EINVAL);
	tarel_host_slab_fail_nonblocking = false;
}

/* --- A long random sequence against a model --- */

struct ModelEntry {
	unsigned int order;
	void *item;
	unsigned int tags;
};

class Model {
public:
	std::map<unsigned long, ModelEntry> map;

	static unsigned long last_of(unsigned long start, unsigned int order)
	{
		return start | ((order ? (1UL << order) : 1UL) - 1);
	}

	/* The entry covering index, or map.end(). */
	std::map<unsigned long, ModelEntry>::iterator covering(unsigned long index)
	{
		auto it = map.upper_bound(index);
		if (it == map.begin())
			return map.end();
		--it;
		if (index <= last_of(it->first, it->second.order))
			return it;
		return map.end();
	}

	bool overlaps(unsigned long start, unsigned long last)
	{
		if (covering(start) != map.end())
			return true;
		auto it = map.lower_bound(start);
		return it != map.end() && it->first <= last;
	}

	/* Largest order among entries overlapping [start, last]. */
	int max_order_overlapping(unsigned long start, unsigned long last)
	{
		int m = -1;
		auto c = covering(start);
		if (c != map.end())
			m = c->second.order;
		for (auto it = map.lower_bound(start); it != map.end() && it->first <= last; ++it)
			m = std::max(m, (int)it->second.order);
		return m;
	}
};

class RadixTreeRandom : public RadixTree {
protected:
	Model model;
	std::mt19937_64 rng{ 20260101 };
	unsigned long serial = 1;

	unsigned long random_index()
	{
		switch (rng() % 4) {
		case 0:
			return rng() % 300;
		case 1:
			return rng() % (1UL << 20);
		case 2:
			return (1UL << 36) + rng() % 5000;
		default:
			return ULONG_MAX - rng() % 5000;
		}
	}

	unsigned int random_order()
	{
		static const unsigned int orders[] = { 0, 0, 0, 0, 0, 0, 1, 2, 3, 5, 6, 7, 9, 12 };
		return orders[rng() % (sizeof(orders) / sizeof(orders[0]))];
	}

	void *random_entry()
	{
		return (rng() % 5 == 0) ? make_exceptional(serial++) : make_item(serial++);
	}

	void verify()
	{
		auto entries = check();
		ASSERT_EQ(entries.size(), model.map.size());
		size_t i = 0;
		for (auto &[start, e] : model.map) {
			const RtEntry &got = entries[i++];
			ASSERT_EQ(got.index, start);
			ASSERT_EQ(got.order, e.order) << "at " << start;
			ASSERT_EQ(got.item, e.item) << "at " << start;
			ASSERT_EQ(got.tags, e.tags) << "at " << start;
		}
	}

	void do_insert()
	{
		unsigned int order = random_order();
		unsigned long index = random_index();
		unsigned long start = index & ~((order ? (1UL << order) : 1UL) - 1);
		unsigned long last = Model::last_of(start, order);
		void *item = random_entry();
		int expected = model.overlaps(start, last) ? -EEXIST : 0;

		ASSERT_EQ(__radix_tree_insert(&root, index, order, item), expected)
			<< "insert order " << order << " at " << index;
		if (!expected)
			model.map[start] = { order, item, 0 };
	}

	void do_delete()
	{
		unsigned long index = random_index();
		auto it = model.covering(index);
		if (it == model.map.end() && !model.map.empty() && rng() % 2) {
			it = std::next(model.map.begin(), rng() % model.map.size());
			index = it->first + (rng() % (Model::last_of(0, it->second.order) + 1));
		}
		void *expected = it == model.map.end() ? nullptr : it->second.item;
		if (expected && rng() % 8 == 0) {
			ASSERT_EQ(radix_tree_delete_item(&root, index, make_item(0)), nullptr)
				<< "a different item is left alone";
		}
		ASSERT_EQ(radix_tree_delete(&root, index), expected) << "delete " << index;
		if (expected)
			model.map.erase(it);
	}

	void do_tag()
	{
		if (model.map.empty())
			return;
		auto it = std::next(model.map.begin(), rng() % model.map.size());
		unsigned long index = it->first + (rng() % (Model::last_of(0, it->second.order) + 1));
		unsigned int tag = rng() % RADIX_TREE_MAX_TAGS;

		if (rng() % 3) {
			ASSERT_EQ(radix_tree_tag_set(&root, index, tag), it->second.item);
			it->second.tags |= 1u << tag;
		} else {
			ASSERT_EQ(radix_tree_tag_clear(&root, index, tag), it->second.item);
			it->second.tags &= ~(1u << tag);
		}
		ASSERT_EQ(radix_tree_tag_get(&root, index, tag), (int)(it->second.tags >> tag & 1));
	}

	void do_replace()
	{
		if (model.map.empty())
			return;
		auto it = std::next(model.map.begin(), rng() % model.map.size());
		radix_tree_node *node;
		void **slot;

		ASSERT_EQ(__radix_tree_lookup(&root, it->first, &node, &slot), it->second.item);
		void *item = random_entry();
		__radix_tree_replace(&root, node, slot, item, nullptr);
		it->second.item = item;
	}

	void do_lookups()
	{
		for (int k = 0; k < 8; k++) {
			unsigned long index = random_index();
			auto it = model.covering(index);
			void *expected = it == model.map.end() ? nullptr : it->second.item;
			ASSERT_EQ(radix_tree_lookup(&root, index), expected) << "lookup " << index;
		}

		unsigned long first = random_index();
		unsigned int max_items = 1 + rng() % 20;
		int tag = rng() % 4 == 0 ? -1 : (int)(rng() % RADIX_TREE_MAX_TAGS);
		std::vector<void *> expected;
		auto it = model.covering(first);
		if (it == model.map.end())
			it = model.map.lower_bound(first);
		for (; it != model.map.end() && expected.size() < max_items; ++it)
			if (tag < 0 || (it->second.tags >> tag & 1))
				expected.push_back(it->second.item);

		std::vector<void *> got(max_items);
		unsigned int n = tag < 0 ? radix_tree_gang_lookup(&root, got.data(), first, max_items)
					 : radix_tree_gang_lookup_tag(&root, got.data(), first, max_items,
								      tag);
		got.resize(n);
		ASSERT_EQ(got, expected) << "gang lookup from " << first << " tag " << tag;
	}

	void do_join()
	{
		unsigned int order = random_order();
		unsigned long index = random_index();
		unsigned long start = index & ~((order ? (1UL << order) : 1UL) - 1);
		unsigned long last = Model::last_of(start, order);
		/* A join inside a larger entry is not a range collapse. */
		if (model.max_order_overlapping(start, last) > (int)order)
			return;
		void *item = random_entry();
		unsigned int tags = 0;

		ASSERT_EQ(radix_tree_join(&root, index, order, item), 0) << "join " << order << " at " << index;
		for (auto it = model.map.lower_bound(start); it != model.map.end() && it->first <= last;) {
			tags |= it->second.tags;
			it = model.map.erase(it);
		}
		model.map[start] = { order, item, tags };
	}

	void do_split()
	{
		std::vector<unsigned long> candidates;
		for (auto &[start, e] : model.map)
			if (e.order > 0)
				candidates.push_back(start);
		if (candidates.empty())
			return;
		unsigned long start = candidates[rng() % candidates.size()];
		ModelEntry old = model.map[start];
		unsigned int order = rng() % old.order;
		unsigned long last = Model::last_of(start, old.order);
		unsigned long index = start + rng() % (last - start + 1);

		ASSERT_EQ(radix_tree_split_preload(old.order, order, GFP_KERNEL), 0);
		ASSERT_EQ(radix_tree_split(&root, index, order), 0)
			<< "split order " << old.order << " at " << start << " into " << order;
		radix_tree_preload_end();

		std::vector<void *> items;
		unsigned int n = fill_split(&root, start, last, serial, &items);
		serial += n;
		ASSERT_EQ(n, 1u << (old.order - order));
		model.map.erase(start);
		for (unsigned int k = 0; k < n; k++)
			model.map[start + ((unsigned long)k << order)] = { order, items[k], old.tags };
	}
};

TEST_F(RadixTreeRandom, OperationSequenceMatchesModel)
{
	for (int step = 0; step < 4000; step++) {
		unsigned int op = rng() % 100;

		if (op < 35)
			do_insert();
		else if (op < 55)
			do_delete();
		else if (op < 75)
			do_tag();
		else if (op < 82)
			do_replace();
		else if (op < 90)
			do_lookups();
		else if (op < 95)
			do_join();
		else
			do_split();
		if (HasFatalFailure())
			FAIL() << "at step " << step;
		verify();
		if (HasFatalFailure())
			FAIL() << "after step " << step;
	}
	/* Empty it again through deletions, checking as the tree shrinks. */
	while (!model.map.empty()) {
		auto it = std::next(model.map.begin(), rng() % model.map.size());
		ASSERT_EQ(radix_tree_delete(&root, it->first), it->second.item);
		model.map.erase(it);
		verify();
		ASSERT_FALSE(HasFatalFailure());
	}
	EXPECT_EQ(root.rnode, nullptr);
	EXPECT_FALSE(radix_tree_tagged(&root, 0) || radix_tree_tagged(&root, 1) ||
		     radix_tree_tagged(&root, 2));
}

/* --- Lock-free readers against one writer --- */

TEST_F(RadixTree, ReadersUnderRcuAlwaysFindStableEntries)
{
	const unsigned long stable[] = { 0, 7 };
	auto item_of = [](unsigned long index) { return make_item(index); };
	for (unsigned long i : stable)
		ASSERT_EQ(radix_tree_insert(&root, i, item_of(i)), 0);

	std::atomic<bool> stop{ false };
	std::atomic<long> bad{ 0 }, lookups{ 0 };
	auto reader = [&](unsigned seed) {
		std::mt19937_64 r(seed);
		while (!stop.load()) {
			rcu_read_lock();
			for (unsigned long i : stable)
				if (radix_tree_lookup(&root, i) != item_of(i))
					bad++;
			unsigned long probe = r() % 2 ? 1000 + r() % 4000 : (1UL << 40) + r() % 64;
			void *got = radix_tree_lookup(&root, probe);
			if (got && got != item_of(probe))
				bad++;
			void *results[4];
			unsigned int n = radix_tree_gang_lookup(&root, results, 0, 2);
			if (n != 2 || results[0] != item_of(0) || results[1] != item_of(7))
				bad++;
			rcu_read_unlock();
			lookups++;
		}
	};
	std::thread r1(reader, 1), r2(reader, 2);

	std::mt19937_64 w(3);
	std::vector<unsigned long> present;
	for (int step = 0; step < 20000; step++) {
		if (present.empty() || (w() % 2 && present.size() < 300)) {
			unsigned long idx = w() % 2 ? 1000 + w() % 4000 : (1UL << 40) + w() % 64;
			if (radix_tree_insert(&root, idx, item_of(idx)) == 0)
				present.push_back(idx);
		} else {
			size_t k = w() % present.size();
			EXPECT_EQ(radix_tree_delete(&root, present[k]), item_of(present[k]));
			present[k] = present.back();
			present.pop_back();
		}
	}
	stop = true;
	r1.join();
	r2.join();
	EXPECT_EQ(bad.load(), 0);
	EXPECT_GT(lookups.load(), 0);
	check();
}

} // namespace
