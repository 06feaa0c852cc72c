/* Red-black and interval trees: random operation sequences against
 * std::map and brute force, with every tree invariant checked after each
 * step, plus the small cases whose shape is known exactly. */
#include <gtest/gtest.h>

#include <tarel/interval_tree.h>
#include <tarel/rbtree.h>
#include <tarel/rbtree_augmented.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

struct knode {
	struct rb_node rb;
	int key;
};

knode *kn(struct rb_node *n)
{
	return rb_entry(n, knode, rb);
}

/* Returns the black height of the subtree; checks colours, parent links
 * and the key order (keys within [lo, hi]). */
int check_subtree(struct rb_node *n, struct rb_node *parent, long lo, long hi, size_t *count)
{
	if (!n)
		return 1;
	(*count)++;
	EXPECT_EQ(n->__rb_parent_color & 2, 0UL) << "bit 1 of the parent word is set";
	EXPECT_EQ(rb_parent(n), parent);
	EXPECT_GE(kn(n)->key, lo);
	EXPECT_LE(kn(n)->key, hi);
	if (rb_is_red(n)) {
		EXPECT_TRUE(!n->rb_left || rb_is_black(n->rb_left)) << "red node with red child";
		EXPECT_TRUE(!n->rb_right || rb_is_black(n->rb_right)) << "red node with red child";
	}
	int l = check_subtree(n->rb_left, n, lo, kn(n)->key, count);
	int r = check_subtree(n->rb_right, n, kn(n)->key, hi, count);
	EXPECT_EQ(l, r) << "black heights differ below key " << kn(n)->key;
	return l + (rb_is_black(n) ? 1 : 0);
}

/* The whole tree against the model: invariants, in-order both ways,
 * post-order (children before parents, each node once, root last). */
void check_tree(struct rb_root *root, const std::map<int, knode *> &model)
{
	size_t count = 0;

	if (root->rb_node) {
		EXPECT_TRUE(rb_is_black(root->rb_node)) << "red root";
		EXPECT_EQ(rb_parent(root->rb_node), nullptr);
	}
	check_subtree(root->rb_node, nullptr, -1000000, 1000000, &count);
	ASSERT_EQ(count, model.size());

	auto it = model.begin();
	for (struct rb_node *n = rb_first(root); n; n = rb_next(n), ++it) {
		ASSERT_NE(it, model.end());
		ASSERT_EQ(kn(n), it->second);
	}
	ASSERT_EQ(it, model.end());

	auto rit = model.rbegin();
	for (struct rb_node *n = rb_last(root); n; n = rb_prev(n), ++rit) {
		ASSERT_NE(rit, model.rend());
		ASSERT_EQ(kn(n), rit->second);
	}

	std::set<struct rb_node *> visited;
	struct rb_node *last = nullptr;
	for (struct rb_node *n = rb_first_postorder(root); n; n = rb_next_postorder(n)) {
		if (n->rb_left)
			EXPECT_TRUE(visited.count(n->rb_left)) << "parent before left child";
		if (n->rb_right)
			EXPECT_TRUE(visited.count(n->rb_right)) << "parent before right child";
		EXPECT_TRUE(visited.insert(n).second) << "visited twice";
		last = n;
	}
	EXPECT_EQ(visited.size(), model.size());
	EXPECT_EQ(last, root->rb_node);
}

/* Links n by key; returns whether the descent went only left. */
bool link_by_key(struct rb_root *root, knode *n)
{
	struct rb_node **p = &root->rb_node, *parent = nullptr;
	bool leftmost = true;

	while (*p) {
		parent = *p;
		if (n->key < kn(parent)->key) {
			p = &parent->rb_left;
		} else {
			p = &parent->rb_right;
			leftmost = false;
		}
	}
	rb_link_node(&n->rb, parent, p);
	return leftmost;
}

class RbTreeRandom : public ::testing::TestWithParam<bool> {};

TEST_P(RbTreeRandom, OperationsMatchStdMap)
{
	const bool cached = GetParam();
	const int nkeys = 256;
	std::vector<knode> pool(nkeys), spare(nkeys);
	std::map<int, knode *> model;
	struct rb_root_cached croot = RB_ROOT_CACHED;
	struct rb_root *root = &croot.rb_root;
	std::mt19937 rng(cached ? 7 : 8);

	for (int i = 0; i < nkeys; i++) {
		pool[i].key = spare[i].key = i;
		RB_CLEAR_NODE(&pool[i].rb);
		RB_CLEAR_NODE(&spare[i].rb);
	}

	for (int step = 0; step < 3000; step++) {
		int key = (int)(rng() % nkeys);
		auto found = model.find(key);
		unsigned op = rng() % 8;

		if (found == model.end()) {
			/* Insert (biased towards growing the tree early). */
			knode *n = &pool[key];
			bool leftmost = link_by_key(root, n);

			if (cached)
				rb_insert_color_cached(&n->rb, &croot, leftmost);
			else
				rb_insert_color(&n->rb, root);
			model[key] = n;
		} else if (op == 0) {
			/* Replace by the twin node with the same key. */
			knode *old = found->second;
			knode *twin = old == &pool[key] ? &spare[key] : &pool[key];

			if (cached)
				rb_replace_node_cached(&old->rb, &twin->rb, &croot);
			else
				rb_replace_node(&old->rb, &twin->rb, root);
			RB_CLEAR_NODE(&old->rb);
			found->second = twin;
		} else if (op < 5) {
			knode *n = found->second;

			if (cached)
				rb_erase_cached(&n->rb, &croot);
			else
				rb_erase(&n->rb, root);
			RB_CLEAR_NODE(&n->rb);
			EXPECT_EQ(rb_next(&n->rb), nullptr);
			model.erase(found);
		}

		check_tree(root, model);
		if (cached)
			EXPECT_EQ(rb_first_cached(&croot), rb_first(root));
		if (HasFailure())
			FAIL() << "after step " << step;
	}
}

INSTANTIATE_TEST_SUITE_P(PlainAndCached, RbTreeRandom, ::testing::Bool());

TEST(RbTree, SingleNodeIsBlackRootAndErasesToEmpty)
{
	struct rb_root root = RB_ROOT;
	knode n{};

	n.key = 1;
	link_by_key(&root, &n);
	rb_insert_color(&n.rb, &root);
	EXPECT_EQ(root.rb_node, &n.rb);
	EXPECT_TRUE(rb_is_black(&n.rb));
	EXPECT_EQ(rb_first(&root), &n.rb);
	EXPECT_EQ(rb_last(&root), &n.rb);
	EXPECT_EQ(rb_next(&n.rb), nullptr);
	EXPECT_EQ(rb_prev(&n.rb), nullptr);
	EXPECT_EQ(rb_first_postorder(&root), &n.rb);
	EXPECT_EQ(rb_next_postorder(&n.rb), nullptr);

	rb_erase(&n.rb, &root);
	EXPECT_TRUE(RB_EMPTY_ROOT(&root));
	EXPECT_EQ(rb_first(&root), nullptr);
	EXPECT_EQ(rb_first_postorder(&root), nullptr);
	EXPECT_EQ(rb_next_postorder(nullptr), nullptr);
}

TEST(RbTree, AscendingInsertRotatesToBlackMiddle)
{
	struct rb_root root = RB_ROOT;
	knode n[3]{};

	for (int i = 0; i < 3; i++) {
		n[i].key = i + 1;
		link_by_key(&root, &n[i]);
		rb_insert_color(&n[i].rb, &root);
	}
	EXPECT_EQ(root.rb_node, &n[1].rb);
	EXPECT_TRUE(rb_is_black(&n[1].rb));
	EXPECT_EQ(n[1].rb.rb_left, &n[0].rb);
	EXPECT_EQ(n[1].rb.rb_right, &n[2].rb);
	EXPECT_TRUE(rb_is_red(&n[0].rb));
	EXPECT_TRUE(rb_is_red(&n[2].rb));

	/* Post-order: both children before the root, the root last. */
	EXPECT_EQ(rb_first_postorder(&root), &n[0].rb);
	EXPECT_EQ(rb_next_postorder(&n[0].rb), &n[2].rb);
	EXPECT_EQ(rb_next_postorder(&n[2].rb), &n[1].rb);
	EXPECT_EQ(rb_next_postorder(&n[1].rb), nullptr);
}

TEST(RbTree, ErasingLeftmostMovesCachedLeftmost)
{
	struct rb_root_cached root = RB_ROOT_CACHED;
	knode n[5]{};

	for (int i = 0; i < 5; i++) {
		n[i].key = 10 * i;
		bool leftmost = link_by_key(&root.rb_root, &n[i]);
		rb_insert_color_cached(&n[i].rb, &root, leftmost);
	}
	EXPECT_EQ(rb_first_cached(&root), &n[0].rb);
	rb_erase_cached(&n[0].rb, &root);
	EXPECT_EQ(rb_first_cached(&root), &n[1].rb);
	rb_erase_cached(&n[3].rb, &root);
	EXPECT_EQ(rb_first_cached(&root), &n[1].rb);
}

/* ---- interval tree ------------------------------------------------ */

struct ival {
	unsigned long start, last;
};

unsigned long subtree_last_of(struct rb_node *n)
{
	return rb_entry(n, struct interval_tree_node, rb)->__subtree_last;
}

/* Each node's __subtree_last is the largest last of its subtree; returns
 * that value. */
unsigned long check_augmented(struct rb_node *n)
{
	if (!n)
		return 0;
	auto *it = rb_entry(n, struct interval_tree_node, rb);
	unsigned long m = it->last;

	if (n->rb_left)
		m = std::max(m, check_augmented(n->rb_left));
	if (n->rb_right)
		m = std::max(m, check_augmented(n->rb_right));
	EXPECT_EQ(it->__subtree_last, m);
	return m;
}

std::vector<struct interval_tree_node *> query(struct rb_root_cached *root, unsigned long s,
					       unsigned long l)
{
	std::vector<struct interval_tree_node *> out;

	for (auto *n = interval_tree_iter_first(root, s, l); n; n = interval_tree_iter_next(n, s, l))
		out.push_back(n);
	return out;
}

TEST(IntervalTree, RandomOperationsMatchBruteForce)
{
	const int nnodes = 300;
	std::vector<struct interval_tree_node> pool(nnodes);
	std::vector<bool> in(nnodes, false);
	struct rb_root_cached root = RB_ROOT_CACHED;
	std::mt19937 rng(4242);

	for (int step = 0; step < 4000; step++) {
		int i = (int)(rng() % nnodes);

		if (!in[i]) {
			pool[i].start = rng() % 1000;
			pool[i].last = pool[i].start + rng() % (rng() % 4 ? 20 : 300);
			interval_tree_insert(&pool[i], &root);
			in[i] = true;
		} else if (rng() % 3) {
			interval_tree_remove(&pool[i], &root);
			in[i] = false;
		}

		check_augmented(root.rb_root.rb_node);
		ASSERT_EQ(rb_first_cached(&root), rb_first(&root.rb_root));

		/* In-order: ascending start. */
		unsigned long prev_start = 0;
		size_t count = 0;
		for (struct rb_node *n = rb_first(&root.rb_root); n; n = rb_next(n), count++) {
			auto *it = rb_entry(n, struct interval_tree_node, rb);
			ASSERT_GE(it->start, prev_start);
			prev_start = it->start;
		}
		ASSERT_EQ(count, (size_t)std::count(in.begin(), in.end(), true));

		/* A few queries: exactly the overlapping nodes, in tree
		 * order. */
		for (int q = 0; q < 4; q++) {
			unsigned long s = rng() % 1100, l = s + rng() % 60;
			std::vector<struct interval_tree_node *> want;

			for (struct rb_node *n = rb_first(&root.rb_root); n; n = rb_next(n)) {
				auto *it = rb_entry(n, struct interval_tree_node, rb);
				if (it->start <= l && s <= it->last)
					want.push_back(it);
			}
			ASSERT_EQ(query(&root, s, l), want) << "query [" << s << "," << l << "]";
		}
		if (HasFailure())
			FAIL() << "after step " << step;
	}
}

TEST(IntervalTree, TwoIntervalsQueries)
{
	struct rb_root_cached root = RB_ROOT_CACHED;
	struct interval_tree_node a{}, b{};

	a.start = 1;
	a.last = 5;
	b.start = 10;
	b.last = 20;
	interval_tree_insert(&a, &root);
	interval_tree_insert(&b, &root);

	EXPECT_TRUE(query(&root, 6, 9).empty());
	EXPECT_EQ(query(&root, 4, 12), (std::vector<struct interval_tree_node *>{ &a, &b }));
	EXPECT_EQ(query(&root, 5, 5), (std::vector<struct interval_tree_node *>{ &a }));
	EXPECT_EQ(query(&root, 20, 30), (std::vector<struct interval_tree_node *>{ &b }));

	/* Above the root's __subtree_last: nothing, at once. */
	EXPECT_EQ(subtree_last_of(root.rb_root.rb_node), 20UL);
	EXPECT_EQ(interval_tree_iter_first(&root, 21, 100), nullptr);

	interval_tree_remove(&a, &root);
	EXPECT_EQ(query(&root, 0, 100), (std::vector<struct interval_tree_node *>{ &b }));
	interval_tree_remove(&b, &root);
	EXPECT_EQ(interval_tree_iter_first(&root, 0, 100), nullptr);
}

} // namespace
