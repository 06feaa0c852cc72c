// The B+tree against std::map: random runs for each key geometry with the
// node invariants checked after every step (pairs packed and descending,
// inner keys bounding their children, leaves at one depth), the
// documented cases, and a pool that fails at each allocation of an insert.
#include <climits>
#include <gtest/gtest.h>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include <tarel/btree.h>
#include <tarel/errno.h>
#include <tarel/mempool.h>

extern "C" int btree_module_init(void);

namespace {

// A node pool that can be told to fail, counting each tree's live nodes.
long allocs_left = -1;

void *test_node_alloc(gfp_t, void *live)
{
	if (allocs_left == 0)
		return nullptr;
	if (allocs_left > 0)
		allocs_left--;
	++*static_cast<long *>(live);
	return aligned_alloc(64, 128);
}

void test_node_free(void *p, void *live)
{
	--*static_cast<long *>(live);
	free(p);
}

using Key = std::vector<unsigned long>;

struct Tree {
	btree_geo *geo;
	btree_head head;
	mempool_t *pool;
	long nodes_live = 0;
	long *live; // this tree's count, or one shared by trees that swap nodes
	std::map<Key, void *> model;

	explicit Tree(btree_geo *g, long *shared = nullptr) : geo(g), live(shared ? shared : &nodes_live)
	{
		pool = mempool_create(0, test_node_alloc, test_node_free, live);
		btree_init_mempool(&head, pool);
	}
	~Tree()
	{
		btree_grim_visitor(&head, geo, 0, nullptr, nullptr);
		btree_destroy(&head);
		if (live == &nodes_live)
			EXPECT_EQ(nodes_live, 0);
	}

	unsigned long *key(int n, unsigned long *node) const
	{
		return &node[n * geo->keylen];
	}
	unsigned long val(int n, unsigned long *node) const
	{
		return node[geo->no_longs + n];
	}
	Key key_of(int n, unsigned long *node) const
	{
		return Key(key(n, node), key(n, node) + geo->keylen);
	}

	// Checks one subtree; keys lie in [lo, hi); collects leaf entries.
	void check(unsigned long *node, int height, const Key *lo, const Key *hi,
		   std::map<Key, void *> &seen) const
	{
		int fill = 0;
		while (fill < geo->no_pairs && val(fill, node))
			fill++;
		// Only a leaf root may be empty (the last key removed).
		if (!(node == head.node && height == 1))
			ASSERT_GT(fill, 0);
		for (int i = fill; i < geo->no_pairs; i++) {
			ASSERT_EQ(val(i, node), 0UL);
			for (int j = 0; j < geo->keylen; j++)
				ASSERT_EQ(key(i, node)[j], 0UL);
		}
		for (int i = 0; i < fill; i++) {
			Key k = key_of(i, node);
			if (i > 0)
				ASSERT_LT(k, key_of(i - 1, node)) << "keys not descending";
			if (lo)
				ASSERT_GE(k, *lo);
			if (hi)
				ASSERT_LT(k, *hi);
			if (height == 1) {
				seen[k] = (void *)val(i, node);
			} else {
				Key bound = k, upper;
				const Key *child_hi = hi;
				if (i > 0) {
					upper = key_of(i - 1, node);
					child_hi = &upper;
				}
				check((unsigned long *)val(i, node), height - 1, &bound, child_hi, seen);
			}
		}
	}

	void verify() const
	{
		std::map<Key, void *> seen;
		if (head.height == 0) {
			ASSERT_EQ(head.node, nullptr);
		} else {
			check(head.node, head.height, nullptr, nullptr, seen);
		}
		ASSERT_EQ(seen, model);
	}
};

Key random_key(std::mt19937_64 &rng, btree_geo *geo, unsigned long range)
{
	Key k(geo->keylen);
	for (auto &w : k)
		w = range ? rng() % range : rng();
	return k;
}

void *value_for(const Key &k)
{
	return (void *)((k[0] << 3) | 0x8 | (k.size() > 1 ? (k[1] & 7) << 1 : 0) | 1);
}

class BtreeGeo : public ::testing::TestWithParam<int> {
protected:
	btree_geo *geo()
	{
		static btree_geo *geos[] = { &btree_geo32, &btree_geo64, &btree_geo128 };
		return geos[GetParam()];
	}
};

TEST_P(BtreeGeo, RandomRunsMatchAMap)
{
	std::mt19937_64 rng(GetParam() + 145);
	for (unsigned long range : { 40UL, 2000UL }) {
		Tree t(geo());
		for (int step = 0; step < 6000; step++) {
			Key k = random_key(rng, geo(), range);
			unsigned int op = rng() % 10;
			if (op < 5) {
				if (t.model.count(k))
					continue;
				ASSERT_EQ(btree_insert(&t.head, geo(), k.data(), value_for(k), GFP_KERNEL), 0);
				t.model[k] = value_for(k);
			} else if (op < 8) {
				void *got = btree_remove(&t.head, geo(), k.data());
				auto it = t.model.find(k);
				ASSERT_EQ(got, it == t.model.end() ? nullptr : it->second);
				if (it != t.model.end())
					t.model.erase(it);
			} else if (op < 9) {
				auto it = t.model.find(k);
				ASSERT_EQ(btree_lookup(&t.head, geo(), k.data()),
					  it == t.model.end() ? nullptr : it->second);
				ASSERT_EQ(btree_update(&t.head, geo(), k.data(), (void *)0x11),
					  it == t.model.end() ? -ENOENT : 0);
				if (it != t.model.end())
					it->second = (void *)0x11;
			} else {
				// The largest key strictly below k.
				Key q = k;
				void *got = btree_get_prev(&t.head, geo(), q.data());
				auto it = t.model.lower_bound(k);
				if (it == t.model.begin()) {
					ASSERT_EQ(got, nullptr) << step;
				} else {
					--it;
					ASSERT_EQ(got, it->second) << step;
					ASSERT_EQ(q, it->first);
				}
			}
			t.verify();
			if (HasFatalFailure())
				return;
		}
		Key last(geo()->keylen);
		void *got = btree_last(&t.head, geo(), last.data());
		if (t.model.empty()) {
			EXPECT_EQ(got, nullptr);
		} else {
			EXPECT_EQ(got, t.model.rbegin()->second);
			EXPECT_EQ(last, t.model.rbegin()->first);
		}
		// Empty it again by removal: the height comes back down to the
		// leaf root, which stays.
		while (!t.model.empty()) {
			Key k = t.model.begin()->first;
			ASSERT_EQ(btree_remove(&t.head, geo(), k.data()), t.model.begin()->second);
			t.model.erase(t.model.begin());
			t.verify();
		}
		EXPECT_LE(t.head.height, 1);
		EXPECT_LE(t.nodes_live, 1);
	}
}

// Every allocation of an insertion failing in turn: -ENOMEM, and the tree
// is still valid and holds exactly what it held.
TEST_P(BtreeGeo, FailingPoolLeavesAValidTree)
{
	std::mt19937_64 rng(GetParam() + 999);
	Tree t(geo());
	for (int step = 0; step < 1500; step++) {
		Key k = random_key(rng, geo(), 100000);
		if (t.model.count(k))
			continue;
		for (long n = 0;; n++) {
			allocs_left = n;
			int err = btree_insert(&t.head, geo(), k.data(), value_for(k), GFP_NOWAIT);
			allocs_left = -1;
			if (err == 0) {
				t.model[k] = value_for(k);
				break;
			}
			ASSERT_EQ(err, -ENOMEM);
			t.verify();
			if (HasFatalFailure())
				return;
		}
	}
	t.verify();
}

INSTANTIATE_TEST_SUITE_P(Geometries, BtreeGeo, ::testing::Values(0, 1, 2));

TEST(Btree, DocumentedCases)
{
	Tree t(&btree_geo32);
	unsigned long k[1] = { 5 };
	EXPECT_EQ(btree_lookup(&t.head, t.geo, k), nullptr);
	EXPECT_EQ(btree_last(&t.head, t.geo, k), nullptr);
	EXPECT_EQ(btree_get_prev(&t.head, t.geo, k), nullptr);
	EXPECT_EQ(btree_remove(&t.head, t.geo, k), nullptr);
	EXPECT_EQ(btree_visitor(&t.head, t.geo, 0, visitorl, nullptr), 0U);

	// Nine keys split the leaf: height 2 with two children.
	for (unsigned long i = 1; i <= 9; i++) {
		unsigned long key[1] = { i * 10 };
		ASSERT_EQ(btree_insert(&t.head, t.geo, key, (void *)(i * 16), GFP_KERNEL), 0);
		t.model[Key{ i * 10 }] = (void *)(i * 16);
	}
	EXPECT_EQ(t.head.height, 2);
	EXPECT_NE(t.head.node[t.geo->no_longs + 1], 0UL);
	EXPECT_EQ(t.head.node[t.geo->no_longs + 2], 0UL);
	t.verify();

	unsigned long q[1] = { 10 };
	EXPECT_EQ(btree_get_prev(&t.head, t.geo, q), nullptr); // the smallest key
	q[0] = 51;
	EXPECT_EQ(btree_get_prev(&t.head, t.geo, q), (void *)(5 * 16));
	EXPECT_EQ(q[0], 50UL);

	// The typed visitor sees the keys largest first.
	static std::vector<unsigned long> keys;
	keys.clear();
	visitorl_t collect = [](void *, unsigned long, unsigned long key, size_t) { keys.push_back(key); };
	EXPECT_EQ(btree_visitor(&t.head, t.geo, 0, visitorl, (void *)collect), 9U);
	EXPECT_EQ(keys.front(), 90UL);
	EXPECT_EQ(keys.back(), 10UL);

	// Removing down merges the leaves and the height drops to 1.
	for (unsigned long i = 9; i >= 4; i--) {
		unsigned long key[1] = { i * 10 };
		EXPECT_EQ(btree_remove(&t.head, t.geo, key), (void *)(i * 16));
		t.model.erase(Key{ i * 10 });
		t.verify();
	}
	EXPECT_EQ(t.head.height, 1);

	EXPECT_EQ(btree_grim_visitor(&t.head, t.geo, 0, nullptr, nullptr), 3U);
	EXPECT_EQ(t.head.height, 0);
	EXPECT_EQ(t.head.node, nullptr);
	t.model.clear();
}

TEST(Btree, MergeMovesEverything)
{
	long shared = 0;
	{
	Tree a(&btree_geo64, &shared), b(&btree_geo64, &shared);
	for (unsigned long i = 1; i <= 40; i++) {
		unsigned long key[1] = { i };
		Tree &t = (i % 3) ? a : b;
		ASSERT_EQ(btree_insert(&t.head, t.geo, key, (void *)(i << 4), GFP_KERNEL), 0);
		t.model[Key{ i }] = (void *)(i << 4);
	}
	ASSERT_EQ(btree_merge(&a.head, &b.head, &btree_geo64, GFP_KERNEL), 0);
	a.model.insert(b.model.begin(), b.model.end());
	b.model.clear();
	a.verify();
	b.verify();

	// Into an empty tree the victim's nodes are taken over whole.
	Tree c(&btree_geo64, &shared);
	ASSERT_EQ(btree_merge(&c.head, &a.head, &btree_geo64, GFP_KERNEL), 0);
	c.model.swap(a.model);
	c.verify();
	a.verify();
	}
	EXPECT_EQ(shared, 0);
}

TEST(Btree, DefaultPoolUsesTheNodeCache)
{
	ASSERT_EQ(btree_module_init(), 0);
	btree_head head;
	ASSERT_EQ(btree_init(&head), 0);
	unsigned long key[2] = { 1, 2 };
	ASSERT_EQ(btree_insert(&head, &btree_geo128, key, (void *)0x40, GFP_KERNEL), 0);
	EXPECT_EQ(btree_lookup(&head, &btree_geo128, key), (void *)0x40);
	btree_destroy(&head); // frees the root, the only node
}

} // namespace
