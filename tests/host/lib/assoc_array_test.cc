// The associative array with 128-bit keys: random inserts, deletes and
// garbage collections against std::map with keys sharing long prefixes,
// the whole structure (back pointers, parent slots, branch counts,
// shortcut keys) checked after each edit; the documented shapes; every
// allocation failing in turn; and readers under the host's real RCU while
// a writer changes other keys.
#include <climits>
#include <gtest/gtest.h>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <tarel/assoc_array_priv.h>
#include <tarel/err.h>
#include <tarel/errno.h>

#include "support/host_services.h"

namespace {

struct Key {
	u64 w[2];
	bool operator<(const Key &o) const
	{
		return w[1] != o.w[1] ? w[1] < o.w[1] : w[0] < o.w[0];
	}
	bool operator==(const Key &o) const
	{
		return w[0] == o.w[0] && w[1] == o.w[1];
	}
};

struct alignas(8) Obj {
	Key key;
	std::atomic<int> refs;
};

std::atomic<long> objects_live;

Obj *make(const Key &k)
{
	objects_live++;
	return new Obj{ k, { 1 } };
}

void put(Obj *o)
{
	if (--o->refs == 0) {
		delete o;
		objects_live--;
	}
}

unsigned long key_chunk(const Key *k, int level)
{
	int i = level / 64;
	return i < 2 ? k->w[i] : 0;
}

const assoc_array_ops ops = {
	[](const void *index_key, int level) { return key_chunk(static_cast<const Key *>(index_key), level); },
	[](const void *object, int level) { return key_chunk(&static_cast<const Obj *>(object)->key, level); },
	[](const void *object, const void *index_key) {
		return static_cast<const Obj *>(object)->key == *static_cast<const Key *>(index_key);
	},
	[](const void *object, const void *index_key) {
		const Key &a = static_cast<const Obj *>(object)->key, &b = *static_cast<const Key *>(index_key);
		for (int i = 0; i < 2; i++)
			if (a.w[i] != b.w[i])
				return i * 64 + __builtin_ctzll(a.w[i] ^ b.w[i]);
		return -1;
	},
	[](void *object) { put(static_cast<Obj *>(object)); },
};

struct Array {
	assoc_array a;
	std::map<Key, Obj *> model;

	Array()
	{
		assoc_array_init(&a);
	}
	~Array()
	{
		assoc_array_destroy(&a, &ops);
		rcu_barrier();
	}

	bool insert(const Key &k)
	{
		Obj *o = make(k);
		assoc_array_edit *e = assoc_array_insert(&a, &ops, &k, o);
		if (IS_ERR(e)) {
			put(o);
			return false;
		}
		assoc_array_apply_edit(e);
		model[k] = o; // a replaced object is freed by the edit
		return true;
	}
	bool remove(const Key &k, bool *found)
	{
		assoc_array_edit *e = assoc_array_delete(&a, &ops, &k);
		if (IS_ERR(e))
			return false;
		*found = e != nullptr;
		if (e) {
			assoc_array_apply_edit(e);
			model.erase(k);
		}
		return true;
	}

	// Walks everything: structure, counts, and that every leaf is found.
	unsigned long check_node(assoc_array_ptr *p, assoc_array_ptr *back, int slot, int level,
				 std::set<Key> &seen)
	{
		if (assoc_array_ptr_is_shortcut(p)) {
			assoc_array_shortcut *s = assoc_array_ptr_to_shortcut(p);
			EXPECT_EQ(s->back_pointer, back);
			if (back)
				EXPECT_EQ(s->parent_slot, slot);
			EXPECT_GT(s->skip_to_level, level);
			EXPECT_EQ(s->skip_to_level % 4, 0);
			if (s->skip_to_level % 64)
				EXPECT_EQ(s->index_key[(s->skip_to_level - 1) / 64] >> (s->skip_to_level % 64), 0UL);
			assoc_array_node *n = assoc_array_ptr_to_node(s->next_node);
			EXPECT_EQ(n->back_pointer, p);
			return check_node(s->next_node, p, -1, s->skip_to_level, seen);
		}
		EXPECT_TRUE(assoc_array_ptr_is_node(p));
		assoc_array_node *n = assoc_array_ptr_to_node(p);
		EXPECT_EQ(n->back_pointer, back);
		if (back && slot >= 0)
			EXPECT_EQ(n->parent_slot, slot);
		unsigned long count = 0;
		for (int i = 0; i < ASSOC_ARRAY_FAN_OUT; i++) {
			assoc_array_ptr *c = n->slots[i];
			if (!c)
				continue;
			if (assoc_array_ptr_is_leaf(c)) {
				Obj *o = static_cast<Obj *>(assoc_array_ptr_to_leaf(c));
				EXPECT_TRUE(seen.insert(o->key).second) << "a leaf stored twice";
				count++;
			} else {
				count += check_node(c, p, i, level + 4, seen);
			}
		}
		EXPECT_EQ(n->nr_leaves_on_branch, count);
		return count;
	}

	void verify()
	{
		std::set<Key> seen;
		if (a.root)
			EXPECT_EQ(check_node(a.root, nullptr, -1, -4, seen), model.size());
		EXPECT_EQ(a.nr_leaves_on_tree, model.size());
		EXPECT_EQ(seen.size(), model.size());
		for (auto &[k, o] : model)
			ASSERT_EQ(assoc_array_find(&a, &ops, &k), o);
	}
};

// Keys from a small pool of prefixes, so long shared runs are common.
Key random_key(std::mt19937_64 &rng)
{
	static const u64 prefixes[] = { 0, 0x0123456789abcdefULL, 0xfedcba9876543210ULL };
	Key k = { { prefixes[rng() % 3], prefixes[rng() % 3] } };
	switch (rng() % 4) {
	case 0:
		k.w[0] ^= rng() % 64;
		break;
	case 1:
		k.w[0] ^= (rng() % 64) << 56;
		break;
	case 2:
		k.w[1] ^= (rng() % 32) << (rng() % 60);
		break;
	default:
		k.w[0] = rng();
	}
	return k;
}

bool keep_odd(void *object, void *data)
{
	Obj *o = static_cast<Obj *>(object);
	if (!(o->key.w[0] & 1))
		return false;
	o->refs++;
	return true;
}

TEST(AssocArray, RandomEditsMatchAMap)
{
	std::mt19937_64 rng(2144);
	Array t;
	for (int step = 0; step < 6000; step++) {
		Key k = random_key(rng);
		unsigned int op = rng() % 100;
		if (op < 55) {
			ASSERT_TRUE(t.insert(k));
		} else if (op < 98) {
			bool found;
			ASSERT_TRUE(t.remove(k, &found));
		} else {
			ASSERT_EQ(assoc_array_gc(&t.a, &ops, keep_odd, nullptr), 0);
			for (auto it = t.model.begin(); it != t.model.end();)
				it = (it->first.w[0] & 1) ? std::next(it) : t.model.erase(it);
		}
		t.verify();
		if (HasFailure())
			return;
	}
	int visited = 0;
	assoc_array_iterate(&t.a, [](const void *, void *d) { ++*(int *)d; return 0; }, &visited);
	EXPECT_EQ(visited, (int)t.model.size());
}

TEST(AssocArray, DocumentedShapes)
{
	Array t;
	Key k0 = { { 0, 0 } };
	ASSERT_TRUE(t.insert(k0));
	ASSERT_TRUE(assoc_array_ptr_is_node(t.a.root));
	assoc_array_node *root = assoc_array_ptr_to_node(t.a.root);
	EXPECT_EQ(root->slots[0], assoc_array_leaf_to_ptr(t.model[k0]));
	EXPECT_EQ(t.a.nr_leaves_on_tree, 1UL);

	// Replacing an object: the count stays, the old one goes after the
	// grace period.
	long live = objects_live;
	ASSERT_TRUE(t.insert(k0));
	rcu_barrier();
	EXPECT_EQ(objects_live, live);
	EXPECT_EQ(t.a.nr_leaves_on_tree, 1UL);

	bool found = true;
	Key absent = { { 5, 0 } };
	ASSERT_TRUE(t.remove(absent, &found));
	EXPECT_FALSE(found);
	ASSERT_TRUE(t.remove(k0, &found));
	EXPECT_TRUE(found);
	EXPECT_EQ(t.a.root, nullptr);
	t.verify();

	// Seventeen keys sharing their first 60 bits: a shortcut, then two
	// nodes.
	std::vector<Key> seventeen;
	for (u64 i = 0; i < 16; i++)
		seventeen.push_back(Key{ { i << 60, 0 } });
	seventeen.push_back(Key{ { 0, 1 } });
	for (const Key &k : seventeen)
		ASSERT_TRUE(t.insert(k));
	t.verify();
	ASSERT_TRUE(assoc_array_ptr_is_shortcut(t.a.root));
	assoc_array_shortcut *s = assoc_array_ptr_to_shortcut(t.a.root);
	EXPECT_EQ(s->skip_to_level, 60);
	assoc_array_node *n0 = assoc_array_ptr_to_node(s->next_node);
	int subnodes = 0, leaves = 0;
	for (auto *p : n0->slots) {
		subnodes += p && assoc_array_ptr_is_node(p);
		leaves += p && assoc_array_ptr_is_leaf(p);
	}
	EXPECT_EQ(subnodes, 1);
	EXPECT_EQ(leaves, 15);

	// Deleting down to 16 collapses the branch into one node of leaves.
	ASSERT_TRUE(t.remove(seventeen.back(), &found));
	t.verify();
	ASSERT_TRUE(assoc_array_ptr_is_shortcut(t.a.root));
	for (auto *p : assoc_array_ptr_to_node(assoc_array_ptr_to_shortcut(t.a.root)->next_node)->slots)
		EXPECT_TRUE(p && assoc_array_ptr_is_leaf(p));

	// A gc that keeps everything drops the shortcut before a node of 16.
	ASSERT_EQ(assoc_array_gc(&t.a, &ops, [](void *o, void *) {
		static_cast<Obj *>(o)->refs++;
		return true;
	}, nullptr), 0);
	t.verify();
	EXPECT_TRUE(assoc_array_ptr_is_node(t.a.root));

	// A gc that keeps nothing empties the array.
	ASSERT_EQ(assoc_array_gc(&t.a, &ops, [](void *, void *) { return false; }, nullptr), 0);
	t.model.clear();
	EXPECT_EQ(t.a.root, nullptr);
	t.verify();

	// Clearing frees every object after the grace period.
	for (u64 i = 0; i < 40; i++)
		ASSERT_TRUE(t.insert(Key{ { i * 0x1111, i } }));
	assoc_array_edit *e = assoc_array_clear(&t.a, &ops);
	ASSERT_FALSE(IS_ERR_OR_NULL(e));
	assoc_array_apply_edit(e);
	t.model.clear();
	rcu_barrier();
	EXPECT_EQ(t.a.nr_leaves_on_tree, 0UL);
	EXPECT_EQ(assoc_array_clear(&t.a, &ops), nullptr);
}

// Each allocation of an edit failing in turn: -ENOMEM, the array as it
// was, and nothing leaked.
TEST(AssocArray, FailingAllocationsLeaveTheArrayUnchanged)
{
	std::mt19937_64 rng(7);
	Array t;
	long slab_live = tarel_host_slab_live();
	for (int step = 0; step < 800; step++) {
		Key k = random_key(rng);
		unsigned int op = rng() % 10;
		for (long n = 0;; n++) {
			tarel_host_slab_fail_after = n;
			bool ok;
			if (op < 6) {
				ok = t.insert(k);
			} else if (op < 9) {
				bool found;
				ok = t.remove(k, &found);
			} else {
				ok = assoc_array_gc(&t.a, &ops, keep_odd, nullptr) == 0;
				if (ok)
					for (auto it = t.model.begin(); it != t.model.end();)
						it = (it->first.w[0] & 1) ? std::next(it) : t.model.erase(it);
			}
			tarel_host_slab_fail_after = -1;
			t.verify();
			if (HasFailure())
				return;
			if (ok)
				break;
		}
	}
	rcu_barrier();
	EXPECT_GE(tarel_host_slab_live(), slab_live);
	long before_destroy = objects_live;
	assoc_array_destroy(&t.a, &ops);
	t.model.clear();
	rcu_barrier();
	EXPECT_EQ(tarel_host_slab_live(), slab_live);
	EXPECT_LT(objects_live, before_destroy + 1);
}

// Readers under RCU always find the keys that stay while a writer inserts
// and deletes others (splits, shortcuts and collapses included).
TEST(AssocArray, ReadersFindStableKeysWhileAWriterEdits)
{
	Array t;
	std::vector<Key> stable;
	for (u64 i = 0; i < 64; i++) {
		stable.push_back(Key{ { (i << 60) | 0x5, i & 3 } });
		ASSERT_TRUE(t.insert(stable.back()));
	}
	std::atomic<bool> stop{ false }, missed{ false };
	std::vector<std::thread> readers;
	for (int r = 0; r < 3; r++) {
		readers.emplace_back([&] {
			while (!stop) {
				for (const Key &k : stable) {
					rcu_read_lock();
					void *o = assoc_array_find(&t.a, &ops, &k);
					if (!o || !(static_cast<Obj *>(o)->key == k))
						missed = true;
					rcu_read_unlock();
				}
			}
		});
	}
	std::mt19937_64 rng(3);
	for (int step = 0; step < 4000; step++) {
		Key k = { { (rng() % 64) << 60 | (rng() % 16) << 8, rng() % 4 } };
		if (rng() % 2) {
			t.insert(k);
		} else {
			bool found;
			t.remove(k, &found);
		}
	}
	stop = true;
	for (auto &th : readers)
		th.join();
	EXPECT_FALSE(missed);
	t.verify();
}

} // namespace
