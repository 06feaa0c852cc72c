/* Red-black and interval trees in the image: a pseudo-random insert and
 * erase sequence with the tree invariants checked after every step. */
#include <tarel/interval_tree.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/rbtree.h>
#include <tarel/rbtree_augmented.h>

namespace {

constexpr int NKEYS = 128;

struct knode {
	struct rb_node rb;
	int key;
};

knode nodes[NKEYS];
bool present[NKEYS];

/* Black height, or -1 when an invariant is broken below n. */
int black_height(struct rb_node *n, struct rb_node *parent, int *count)
{
	if (!n)
		return 1;
	(*count)++;
	if (rb_parent(n) != parent)
		return -1;
	if (rb_is_red(n) && ((n->rb_left && rb_is_red(n->rb_left)) ||
			     (n->rb_right && rb_is_red(n->rb_right))))
		return -1;
	int l = black_height(n->rb_left, n, count);
	int r = black_height(n->rb_right, n, count);
	if (l < 0 || l != r)
		return -1;
	return l + (rb_is_black(n) ? 1 : 0);
}

bool tree_ok(struct rb_root_cached *root)
{
	int count = 0, expect = 0, prev = -1;

	if (root->rb_root.rb_node && !rb_is_black(root->rb_root.rb_node))
		return false;
	if (black_height(root->rb_root.rb_node, NULL, &count) < 0)
		return false;
	for (int i = 0; i < NKEYS; i++)
		expect += present[i];
	if (count != expect || rb_first_cached(root) != rb_first(&root->rb_root))
		return false;
	for (struct rb_node *n = rb_first(&root->rb_root); n; n = rb_next(n)) {
		int key = rb_entry(n, knode, rb)->key;
		if (key <= prev || !present[key])
			return false;
		prev = key;
	}
	return true;
}

void random_sequence_keeps_invariants(struct ktest_case *tc)
{
	struct rb_root_cached root = RB_ROOT_CACHED;
	unsigned int x = 2024;

	for (int i = 0; i < NKEYS; i++) {
		nodes[i].key = i;
		present[i] = false;
	}
	for (int step = 0; step < 2000; step++) {
		x = x * 1103515245 + 12345;
		int key = (int)((x >> 16) % NKEYS);

		if (!present[key]) {
			struct rb_node **p = &root.rb_root.rb_node, *parent = NULL;
			bool leftmost = true;

			while (*p) {
				parent = *p;
				if (key < rb_entry(parent, knode, rb)->key) {
					p = &parent->rb_left;
				} else {
					p = &parent->rb_right;
					leftmost = false;
				}
			}
			rb_link_node(&nodes[key].rb, parent, p);
			rb_insert_color_cached(&nodes[key].rb, &root, leftmost);
			present[key] = true;
		} else {
			rb_erase_cached(&nodes[key].rb, &root);
			present[key] = false;
		}
		if (!tree_ok(&root)) {
			ktest_note(tc, "invariant broken at step %d", step);
			KTEST_EXPECT(tc, false);
			return;
		}
	}
}

void interval_queries(struct ktest_case *tc)
{
	struct rb_root_cached root = RB_ROOT_CACHED;
	static struct interval_tree_node a, b, c;

	a.start = 1;
	a.last = 5;
	b.start = 10;
	b.last = 20;
	c.start = 3;
	c.last = 12;
	interval_tree_insert(&a, &root);
	interval_tree_insert(&b, &root);

	KTEST_EXPECT(tc, interval_tree_iter_first(&root, 6, 9) == NULL);
	struct interval_tree_node *n = interval_tree_iter_first(&root, 4, 12);
	KTEST_EXPECT(tc, n == &a);
	KTEST_EXPECT(tc, n && interval_tree_iter_next(n, 4, 12) == &b);
	KTEST_EXPECT(tc, interval_tree_iter_first(&root, 21, 30) == NULL);

	interval_tree_insert(&c, &root);
	n = interval_tree_iter_first(&root, 6, 9);
	KTEST_EXPECT(tc, n == &c);
	KTEST_EXPECT(tc, n && interval_tree_iter_next(n, 6, 9) == NULL);

	interval_tree_remove(&c, &root);
	interval_tree_remove(&a, &root);
	KTEST_EXPECT(tc, interval_tree_iter_first(&root, 0, 100) == &b);
	interval_tree_remove(&b, &root);
	KTEST_EXPECT(tc, RB_EMPTY_ROOT(&root.rb_root));
}

struct ktest_case rbtree_cases[] = {
	KTEST_CASE(random_sequence_keeps_invariants),
	KTEST_CASE(interval_queries),
};

} // namespace

KTEST_SUITE(rbtree, rbtree_cases);
