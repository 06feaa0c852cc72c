/* Resizable hash table: sizing and hash choice at initialisation, the
 * Jenkins hashes, growing and shrinking under inserts and deletes with
 * every lookup succeeding throughout (also from reader threads against a
 * resize worker), long chains forcing a rehash, nested tables, the stable
 * walker's -EAGAIN across a resize, list tables with shared keys, limits,
 * and destruction with a resize pending. */
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <tarel/jhash.h>
#include <tarel/rhashtable.h>

#include "support/host_services.h"

namespace {

struct Obj {
	u32 key;
	u32 value;
	struct rhash_head node;
};

constexpr rhashtable_params obj_params(bool shrink = true)
{
	rhashtable_params p{};
	p.key_len = sizeof(u32);
	p.key_offset = offsetof(Obj, key);
	p.head_offset = offsetof(Obj, node);
	p.automatic_shrinking = shrink;
	return p;
}

const rhashtable_params kParams = obj_params();

/* Every key collides, whatever the seed. */
u32 same_hash(const void *, u32, u32)
{
	return 7;
}

struct ListObj {
	u32 key;
	u32 id;
	struct rhlist_head node;
};

constexpr rhashtable_params list_params()
{
	rhashtable_params p{};
	p.key_len = sizeof(u32);
	p.key_offset = offsetof(ListObj, key);
	p.head_offset = offsetof(ListObj, node);
	return p;
}

const rhashtable_params kListParams = list_params();

/* Runs work items, and those they queue, until none is left. */
void run_all_work()
{
	while (tarel_host_pending_work())
		tarel_host_run_work();
}

class RhashtableTest : public ::testing::Test {
protected:
	struct rhashtable ht;
	bool live = false;
	long slab_before = 0;
	std::vector<std::unique_ptr<Obj>> objs;

	void SetUp() override
	{
		tarel_host_slab_fail_after = -1;
		tarel_host_slab_fail_above = ~(size_t)0;
		run_all_work();
		rcu_barrier();
		slab_before = tarel_host_slab_live();
	}

	void TearDown() override
	{
		tarel_host_slab_fail_after = -1;
		tarel_host_slab_fail_above = ~(size_t)0;
		if (live)
			rhashtable_destroy(&ht);
		run_all_work();
		rcu_barrier();
		EXPECT_EQ(tarel_host_slab_live(), slab_before) << "tables leaked";
	}

	void init(const rhashtable_params &p = kParams)
	{
		ASSERT_EQ(rhashtable_init(&ht, &p), 0);
		live = true;
	}

	Obj *make(u32 key)
	{
		objs.push_back(std::make_unique<Obj>());
		Obj *o = objs.back().get();
		o->key = key;
		o->value = key * 3 + 1;
		return o;
	}

	Obj *lookup(u32 key, const rhashtable_params &p = kParams)
	{
		return (Obj *)rhashtable_lookup_fast(&ht, &key, p);
	}

	unsigned int table_size() { return ht.tbl->size; }

	/* Objects reachable through the chains of every table. */
	size_t count_chained()
	{
		size_t n = 0;
		for (bucket_table *tbl = ht.tbl; tbl; tbl = tbl->future_tbl)
			for (unsigned int i = 0; i < tbl->size; i++) {
				struct rhash_head *pos;
				rht_for_each(pos, tbl, i)
					n++;
			}
		return n;
	}

	void expect_all_found(const std::set<u32> &present, const char *when)
	{
		for (u32 k : present) {
			Obj *o = lookup(k);
			ASSERT_NE(o, nullptr) << "key " << k << " lost " << when;
			ASSERT_EQ(o->key, k);
		}
	}
};

TEST(Jhash, MatchesTheReferenceValues)
{
	static const char text[] = "Four score and seven years ago";
	EXPECT_EQ(jhash("", 0, 0), 0xdeadbeefu);
	EXPECT_EQ(jhash(text, 30, 0), 0x17770551u);
	EXPECT_EQ(jhash(text, 30, 1), 0xcd628161u);

	/* Over whole words the word hash equals the byte hash. */
	u32 words[7] = { 1, 2, 3, 0xdeadbeef, 5, 6, 0x12345678 };
	for (u32 n = 0; n <= 7; n++)
		EXPECT_EQ(jhash2(words, n, 99), jhash(words, n * 4, 99)) << n << " words";
	EXPECT_EQ(rhashtable_jhash2(words, 3, 5), jhash2(words, 3, 5));
}

TEST_F(RhashtableTest, InitialSizesAndHashChoice)
{
	rhashtable_params p = kParams;
	p.nelem_hint = 100;
	init(p);
	EXPECT_EQ(table_size(), 256u) << "100 x 4 / 3 = 133, rounded up";
	EXPECT_EQ(ht.p.hashfn, rhashtable_jhash2) << "a 4-byte key hashes as one word";
	EXPECT_EQ(ht.key_len, 1u);
	EXPECT_EQ(ht.p.min_size, 4u);
	EXPECT_EQ(ht.p.locks_mul, 32u);
	EXPECT_EQ(ht.max_elems, 1u << 31);
	rhashtable_destroy(&ht);

	p = kParams;
	p.min_size = 100;
	p.max_size = 1000;
	p.locks_mul = 3;
	init(p);
	EXPECT_EQ(table_size(), 128u) << "min_size rounds up to 128, above the default 64";
	EXPECT_EQ(ht.p.max_size, 512u);
	EXPECT_EQ(ht.max_elems, 1024u);
	EXPECT_EQ(ht.p.locks_mul, 4u);
	EXPECT_LE(ht.tbl->locks_mask + 1, 64u) << "at most half the buckets";
	rhashtable_destroy(&ht);

	p = kParams;
	p.key_len = 6;
	init(p);
	EXPECT_EQ(table_size(), 64u);
	EXPECT_NE(ht.p.hashfn, rhashtable_jhash2) << "6 bytes hash as bytes";
	EXPECT_EQ(ht.key_len, 6u);
	u8 key[6] = { 1, 2, 3, 4, 5, 6 };
	EXPECT_EQ(rht_key_get_hash(&ht, key, p, 77), jhash(key, 6, 77));
	rhashtable_destroy(&ht);

	p = kParams;
	p.key_len = 8;
	init(p);
	EXPECT_EQ(ht.key_len, 2u) << "8 bytes hash as two words";
	u32 wkey[2] = { 10, 20 };
	EXPECT_EQ(rht_key_get_hash(&ht, wkey, p, 77), jhash2(wkey, 2, 77));
	rhashtable_destroy(&ht);
	live = false;

	struct rhashtable bad;
	p = kParams;
	p.key_len = 0;
	EXPECT_EQ(rhashtable_init(&bad, &p), -EINVAL) << "no key and no object hash";
	p.obj_hashfn = same_hash;
	EXPECT_EQ(rhashtable_init(&bad, &p), -EINVAL) << "object hash without compare";
}

TEST_F(RhashtableTest, GrowsAt49ObjectsAndShrinksBelow19)
{
	init();
	std::set<u32> present;
	for (u32 k = 1; k <= 48; k++) {
		ASSERT_EQ(rhashtable_insert_fast(&ht, &make(k)->node, kParams), 0);
		present.insert(k);
	}
	EXPECT_EQ(tarel_host_pending_work(), 0u) << "48 is exactly 75% of 64";
	ASSERT_EQ(rhashtable_insert_fast(&ht, &make(49)->node, kParams), 0);
	present.insert(49);
	EXPECT_EQ(tarel_host_pending_work(), 1u) << "49 > 48 asks the worker to grow";
	expect_all_found(present, "before the resize");
	run_all_work();
	EXPECT_EQ(table_size(), 128u);
	EXPECT_EQ(ht.tbl->future_tbl, nullptr);
	expect_all_found(present, "after the growth");

	/* 30% of 128 is 38: the 12th removal leaves 37. */
	for (u32 k = 1; k <= 11; k++) {
		ASSERT_EQ(rhashtable_remove_fast(&ht, &objs[k - 1]->node, kParams), 0);
		present.erase(k);
	}
	EXPECT_EQ(tarel_host_pending_work(), 0u);
	ASSERT_EQ(rhashtable_remove_fast(&ht, &objs[11]->node, kParams), 0);
	present.erase(12);
	EXPECT_EQ(tarel_host_pending_work(), 1u);
	run_all_work();
	EXPECT_EQ(table_size(), 64u) << "37 x 3 / 2 = 55, rounded up";
	expect_all_found(present, "after the first shrink");

	/* In 64 buckets, 18 is the first count below 19. */
	for (u32 k = 13; k <= 30; k++) {
		ASSERT_EQ(rhashtable_remove_fast(&ht, &objs[k - 1]->node, kParams), 0);
		present.erase(k);
	}
	EXPECT_EQ(atomic_read(&ht.nelems), 19);
	EXPECT_EQ(tarel_host_pending_work(), 0u);
	ASSERT_EQ(rhashtable_remove_fast(&ht, &objs[30]->node, kParams), 0);
	present.erase(31);
	EXPECT_EQ(tarel_host_pending_work(), 1u);
	run_all_work();
	EXPECT_EQ(table_size(), 32u) << "18 x 3 / 2 = 27, rounded up";
	expect_all_found(present, "after the second shrink");
	EXPECT_EQ(rhashtable_remove_fast(&ht, &objs[0]->node, kParams), -ENOENT);
	EXPECT_EQ(lookup(1), nullptr);
}

TEST_F(RhashtableTest, EveryLookupSucceedsWhileResizing)
{
	init();
	std::mt19937_64 rng(5);
	std::set<u32> present;
	std::map<u32, Obj *> by_key;
	unsigned int resizes = 0, last_size = table_size();

	for (int step = 0; step < 6000; step++) {
		/* Phases: fill to about 3000, then drain to about 50. */
		bool grow = (step / 1500) % 2 == 0;
		if ((grow && rng() % 4) || present.empty() || (!grow && rng() % 4 == 0)) {
			u32 k = (u32)(rng() % 100000);
			Obj *o = make(k);
			int err = rhashtable_lookup_insert_fast(&ht, &o->node, kParams);
			if (by_key.count(k)) {
				ASSERT_EQ(err, -EEXIST);
			} else {
				ASSERT_EQ(err, 0);
				by_key[k] = o;
				present.insert(k);
			}
		} else {
			auto it = std::next(by_key.begin(), rng() % by_key.size());
			ASSERT_EQ(rhashtable_remove_fast(&ht, &it->second->node, kParams), 0);
			present.erase(it->first);
			by_key.erase(it);
		}
		/* Resize in small steps between operations sometimes, all at
		 * once at others. */
		if (rng() % 8 == 0)
			tarel_host_run_work();
		expect_all_found(present, "between steps");
		if (step % 97 == 0) {
			u32 absent = 100000 + step;
			ASSERT_EQ(lookup(absent), nullptr);
		}
		ASSERT_EQ(count_chained(), present.size());
		ASSERT_EQ((size_t)atomic_read(&ht.nelems), present.size());
		if (table_size() != last_size) {
			resizes++;
			last_size = table_size();
		}
	}
	EXPECT_GE(resizes, 8u) << "the table went up and down";
}

TEST_F(RhashtableTest, ReaderThreadsNeverMissDuringResizes)
{
	init();
	const u32 stable_keys = 200;
	for (u32 k = 0; k < stable_keys; k++)
		ASSERT_EQ(rhashtable_insert_fast(&ht, &make(k)->node, kParams), 0);

	std::atomic<bool> stop{ false };
	std::atomic<long> misses{ 0 }, reads{ 0 };
	auto reader = [&](unsigned seed) {
		std::mt19937 r(seed);
		while (!stop.load()) {
			u32 k = r() % stable_keys;
			rcu_read_lock();
			Obj *o = (Obj *)rhashtable_lookup(&ht, &k, kParams);
			if (!o || o->key != k || o->value != k * 3 + 1)
				misses++;
			rcu_read_unlock();
			reads++;
		}
	};
	auto worker = [&] {
		while (!stop.load())
			if (!tarel_host_run_work())
				std::this_thread::yield();
	};
	std::thread r1(reader, 1), r2(reader, 2), w(worker);

	/* Transient objects drive the table from 64 buckets to thousands
	 * and back, several times. */
	std::vector<Obj *> transient;
	for (int round = 0; round < 4; round++) {
		for (u32 k = 0; k < 3000; k++) {
			Obj *o = make(1000000 + round * 10000 + k);
			ASSERT_EQ(rhashtable_insert_fast(&ht, &o->node, kParams), 0);
			transient.push_back(o);
		}
		for (Obj *o : transient)
			ASSERT_EQ(rhashtable_remove_fast(&ht, &o->node, kParams), 0);
		transient.clear();
	}
	while (tarel_host_pending_work())
		std::this_thread::yield();
	stop = true;
	r1.join();
	r2.join();
	w.join();
	run_all_work();
	EXPECT_EQ(misses.load(), 0);
	EXPECT_GT(reads.load(), 0);
	for (u32 k = 0; k < stable_keys; k++)
		EXPECT_NE(lookup(k), nullptr) << "key " << k;
	EXPECT_EQ(atomic_read(&ht.nelems), (int)stable_keys);
}

TEST_F(RhashtableTest, SeventeenthCollisionRehashesWithANewSeed)
{
	rhashtable_params p = obj_params(false);
	p.hashfn = same_hash;
	init(p);
	for (u32 k = 0; k < 16; k++)
		ASSERT_EQ(rhashtable_insert_fast(&ht, &make(k)->node, p), 0);
	bucket_table *old = ht.tbl;
	u32 old_seed = old->hash_rnd;
	EXPECT_EQ(old->future_tbl, nullptr);

	ASSERT_EQ(rhashtable_insert_fast(&ht, &make(16)->node, p), 0);
	bucket_table *future = old->future_tbl;
	ASSERT_NE(future, nullptr) << "the long chain attached a future table";
	EXPECT_EQ(future->size, 64u) << "not above 75%: same size";
	EXPECT_NE(future->hash_rnd, old_seed);
	struct rhash_head *pos;
	size_t in_future = 0;
	rht_for_each(pos, future, 7)
		in_future++;
	EXPECT_EQ(in_future, 1u) << "the new object went to the future table";
	for (u32 k = 0; k < 17; k++)
		EXPECT_NE(lookup(k, p), nullptr) << "key " << k;

	EXPECT_EQ(tarel_host_pending_work(), 1u);
	run_all_work();
	EXPECT_EQ(ht.tbl, future);
	for (u32 k = 0; k < 17; k++)
		EXPECT_NE(lookup(k, p), nullptr) << "key " << k;
	EXPECT_EQ(count_chained(), 17u);
}

TEST_F(RhashtableTest, NestedTableWhenContiguousMemoryRunsOut)
{
	rhashtable_params p = kParams;
	p.hashfn = same_hash;
	p.nelem_hint = 768;
	p.automatic_shrinking = false;
	init(p);
	ASSERT_EQ(table_size(), 1024u);
	for (u32 k = 0; k < 16; k++)
		ASSERT_EQ(rhashtable_insert_fast(&ht, &make(k)->node, p), 0);

	/* The rehash cannot wait for 8 KiB of buckets: pages it is. */
	tarel_host_slab_fail_above = 4096;
	ASSERT_EQ(rhashtable_insert_fast(&ht, &make(16)->node, p), 0);
	tarel_host_slab_fail_above = ~(size_t)0;
	bucket_table *nested = ht.tbl->future_tbl;
	ASSERT_NE(nested, nullptr);
	EXPECT_EQ(nested->nest, 1u) << "(log2 1024 - 1) mod 9 + 1";
	EXPECT_EQ(nested->size, 1024u);
	EXPECT_LE(nested->locks_mask + 1, 2u) << "one lock per sub-table at most";
	EXPECT_EQ(*rht_bucket(nested, 7), &objs[16]->node);
	EXPECT_TRUE(rht_is_a_nulls(*rht_bucket(nested, 1000))) << "a missing page reads empty";
	for (u32 k = 0; k < 17; k++)
		EXPECT_NE(lookup(k, p), nullptr) << "key " << k;

	/* The worker moves everything into the nested table, then replaces
	 * it with a flat one. */
	run_all_work();
	EXPECT_EQ(ht.tbl->nest, 0u);
	EXPECT_EQ(ht.tbl->future_tbl, nullptr);
	EXPECT_EQ(table_size(), 1024u);
	for (u32 k = 0; k < 17; k++)
		EXPECT_NE(lookup(k, p), nullptr) << "key " << k;
	EXPECT_EQ(count_chained(), 17u);
}

TEST_F(RhashtableTest, WalkerGetsEagainAcrossAResize)
{
	init();
	std::map<u32, int> seen;
	for (u32 k = 0; k < 40; k++)
		ASSERT_EQ(rhashtable_insert_fast(&ht, &make(k)->node, kParams), 0);

	struct rhashtable_iter iter;
	rhashtable_walk_enter(&ht, &iter);
	ASSERT_EQ(rhashtable_walk_start_check(&iter), 0);
	for (int i = 0; i < 10; i++) {
		Obj *o = (Obj *)rhashtable_walk_next(&iter);
		ASSERT_FALSE(IS_ERR_OR_NULL(o));
		seen[o->key]++;
	}
	Obj *current = (Obj *)rhashtable_walk_peek(&iter);
	rhashtable_walk_stop(&iter);

	/* Grow while the walk is stopped. */
	for (u32 k = 40; k < 60; k++)
		ASSERT_EQ(rhashtable_insert_fast(&ht, &make(k)->node, kParams), 0);
	run_all_work();
	ASSERT_EQ(table_size(), 128u);

	EXPECT_EQ(rhashtable_walk_start_check(&iter), -EAGAIN) << "the walked table was replaced";
	int eagain = 0;
	for (;;) {
		Obj *o = (Obj *)rhashtable_walk_next(&iter);
		if (IS_ERR(o)) {
			eagain++;
			continue;
		}
		if (!o)
			break;
		seen[o->key]++;
	}
	rhashtable_walk_stop(&iter);
	rhashtable_walk_exit(&iter);
	EXPECT_EQ(eagain, 0);
	EXPECT_EQ(seen.size(), 60u) << "every object, some twice";
	ASSERT_NE(current, nullptr);
	EXPECT_EQ(seen[current->key], 2) << "the walk restarted at slot 0";
}

TEST_F(RhashtableTest, WalkerFollowsAFutureTableMidWalk)
{
	rhashtable_params p = kParams;
	p.hashfn = same_hash;
	init(p);
	for (u32 k = 0; k < 17; k++)
		ASSERT_EQ(rhashtable_insert_fast(&ht, &make(k)->node, p), 0);
	ASSERT_NE(ht.tbl->future_tbl, nullptr) << "a rehash is pending";

	struct rhashtable_iter iter;
	std::set<u32> seen;
	int eagain = 0;
	rhashtable_walk_enter(&ht, &iter);
	rhashtable_walk_start(&iter);
	for (;;) {
		Obj *o = (Obj *)rhashtable_walk_next(&iter);
		if (IS_ERR(o)) {
			EXPECT_EQ(PTR_ERR(o), -EAGAIN);
			eagain++;
			continue;
		}
		if (!o)
			break;
		seen.insert(o->key);
	}
	rhashtable_walk_stop(&iter);
	rhashtable_walk_exit(&iter);
	EXPECT_EQ(eagain, 1) << "the end of the old table leads into the future one";
	EXPECT_EQ(seen.size(), 17u);
}

TEST_F(RhashtableTest, DuplicatesLimitsAndRemoval)
{
	rhashtable_params p = kParams;
	p.max_size = 4;
	init(p);
	EXPECT_EQ(ht.max_elems, 8u);
	for (u32 k = 0; k < 8; k++)
		ASSERT_EQ(rhashtable_lookup_insert_fast(&ht, &make(k)->node, p), 0);
	Obj *dup = make(3);
	EXPECT_EQ(rhashtable_lookup_insert_fast(&ht, &dup->node, p), -EEXIST);
	EXPECT_EQ(rhashtable_lookup_get_insert_fast(&ht, &dup->node, p), objs[3].get());
	EXPECT_EQ(rhashtable_insert_fast(&ht, &make(100)->node, p), -E2BIG);
	EXPECT_EQ(tarel_host_pending_work(), 0u) << "max_size forbids growing";
	EXPECT_EQ(rhashtable_remove_fast(&ht, &dup->node, p), -ENOENT);
	EXPECT_EQ(rhashtable_remove_fast(&ht, &objs[3]->node, p), 0);
	EXPECT_EQ(lookup(3, p), nullptr);
	EXPECT_EQ(rhashtable_lookup_insert_fast(&ht, &dup->node, p), 0);
	EXPECT_EQ(lookup(3, p), dup);
}

TEST(RhltableTest, ObjectsShareKeys)
{
	run_all_work();
	rcu_barrier();
	long before = tarel_host_slab_live();
	struct rhltable hlt;
	ASSERT_EQ(rhltable_init(&hlt, &kListParams), 0);

	ListObj objs[5] = { { 1, 0, {} }, { 1, 1, {} }, { 2, 2, {} }, { 1, 3, {} }, { 2, 4, {} } };
	for (auto &o : objs)
		ASSERT_EQ(rhltable_insert(&hlt, &o.node, kListParams), 0);
	EXPECT_EQ(atomic_read(&hlt.ht.nelems), 2) << "distinct keys are counted";

	auto ids = [&](u32 key) {
		std::vector<u32> out;
		rcu_read_lock();
		struct rhlist_head *pos, *list = rhltable_lookup(&hlt, &key, kListParams);
		ListObj *o;
		rhl_for_each_entry_rcu(o, pos, list, node)
			out.push_back(o->id);
		rcu_read_unlock();
		return out;
	};
	EXPECT_EQ(ids(1), (std::vector<u32>{ 3, 1, 0 })) << "newest first";
	EXPECT_EQ(ids(2), (std::vector<u32>{ 4, 2 }));

	struct rhashtable_iter iter;
	std::multiset<u32> walked;
	rhltable_walk_enter(&hlt, &iter);
	rhashtable_walk_start(&iter);
	for (void *o; (o = rhashtable_walk_next(&iter)) != NULL;)
		if (!IS_ERR(o))
			walked.insert(((ListObj *)o)->id);
	rhashtable_walk_stop(&iter);
	rhashtable_walk_exit(&iter);
	EXPECT_EQ(walked, (std::multiset<u32>{ 0, 1, 2, 3, 4 }));

	EXPECT_EQ(rhltable_remove(&hlt, &objs[1].node, kListParams), 0) << "a middle member";
	EXPECT_EQ(ids(1), (std::vector<u32>{ 3, 0 }));
	EXPECT_EQ(rhltable_remove(&hlt, &objs[3].node, kListParams), 0) << "the chain member";
	EXPECT_EQ(ids(1), (std::vector<u32>{ 0 }));
	EXPECT_EQ(atomic_read(&hlt.ht.nelems), 2);
	EXPECT_EQ(rhltable_remove(&hlt, &objs[0].node, kListParams), 0);
	EXPECT_TRUE(ids(1).empty());
	EXPECT_EQ(atomic_read(&hlt.ht.nelems), 1);
	EXPECT_EQ(rhltable_remove(&hlt, &objs[0].node, kListParams), -ENOENT);

	int freed = 0;
	rhltable_free_and_destroy(
		&hlt, [](void *, void *arg) { (*(int *)arg)++; }, &freed);
	EXPECT_EQ(freed, 2) << "both members of key 2";
	rcu_barrier();
	EXPECT_EQ(tarel_host_slab_live(), before);
}

TEST_F(RhashtableTest, DestroyWithAResizePendingFreesEverything)
{
	rhashtable_params p = kParams;
	p.hashfn = same_hash;
	init(p);
	for (u32 k = 0; k < 20; k++)
		ASSERT_EQ(rhashtable_insert_fast(&ht, &make(k)->node, p), 0);
	ASSERT_NE(ht.tbl->future_tbl, nullptr);
	ASSERT_EQ(tarel_host_pending_work(), 1u);

	std::map<u32, int> freed;
	rhashtable_free_and_destroy(
		&ht, [](void *obj, void *arg) { (*(std::map<u32, int> *)arg)[((Obj *)obj)->key]++; },
		&freed);
	live = false;
	EXPECT_EQ(tarel_host_pending_work(), 0u) << "the worker was cancelled";
	ASSERT_EQ(freed.size(), 20u);
	for (auto &[k, n] : freed)
		EXPECT_EQ(n, 1) << "key " << k;
}

TEST_F(RhashtableTest, FailedGrowthIsRetriedByTheWorker)
{
	init();
	for (u32 k = 0; k < 49; k++)
		ASSERT_EQ(rhashtable_insert_fast(&ht, &make(k)->node, kParams), 0);
	tarel_host_slab_fail_after = 0;
	EXPECT_EQ(tarel_host_run_work(), 1u);
	EXPECT_EQ(table_size(), 64u);
	EXPECT_EQ(tarel_host_pending_work(), 1u) << "-ENOMEM reschedules the worker";
	tarel_host_slab_fail_after = -1;
	run_all_work();
	EXPECT_EQ(table_size(), 128u);
	for (u32 k = 0; k < 49; k++)
		EXPECT_NE(lookup(k), nullptr);
}

} // namespace
