/* Lock-less lists: results of add and delete, reversal, and concurrent
 * adders against one remover. */
#include <gtest/gtest.h>

#include <tarel/llist.h>

#include <set>
#include <thread>
#include <vector>

namespace {

struct ln {
	struct llist_node node;
	int id;
};

std::vector<int> ids(struct llist_node *first)
{
	std::vector<int> out;
	ln *pos;

	llist_for_each_entry(pos, first, node)
		out.push_back(pos->id);
	return out;
}

TEST(Llist, AddReportsEmptyAndDeleteIsLifo)
{
	LLIST_HEAD(head);
	ln n[3];

	for (int i = 0; i < 3; i++)
		n[i].id = i;
	EXPECT_TRUE(llist_empty(&head));
	EXPECT_TRUE(llist_add(&n[0].node, &head));
	EXPECT_FALSE(llist_add(&n[1].node, &head));
	EXPECT_FALSE(llist_add(&n[2].node, &head));
	EXPECT_EQ(ids(head.first), (std::vector<int>{ 2, 1, 0 }));

	EXPECT_EQ(llist_del_first(&head), &n[2].node);
	EXPECT_EQ(llist_del_first(&head), &n[1].node);
	EXPECT_EQ(llist_del_first(&head), &n[0].node);
	EXPECT_EQ(llist_del_first(&head), nullptr);
	EXPECT_TRUE(llist_empty(&head));
}

TEST(Llist, BatchAddAndDeleteAll)
{
	LLIST_HEAD(head);
	ln n[4];

	for (int i = 0; i < 4; i++)
		n[i].id = i;
	llist_add(&n[3].node, &head);
	/* A prepared chain 0 -> 1 -> 2 goes in front as a whole. */
	n[0].node.next = &n[1].node;
	n[1].node.next = &n[2].node;
	EXPECT_FALSE(llist_add_batch(&n[0].node, &n[2].node, &head));
	EXPECT_EQ(ids(head.first), (std::vector<int>{ 0, 1, 2, 3 }));

	struct llist_node *all = llist_del_all(&head);
	EXPECT_TRUE(llist_empty(&head));
	EXPECT_EQ(ids(llist_reverse_order(all)), (std::vector<int>{ 3, 2, 1, 0 }));
}

TEST(Llist, ReverseOrderEdgeCases)
{
	ln one;

	one.id = 7;
	one.node.next = nullptr;
	EXPECT_EQ(llist_reverse_order(nullptr), nullptr);
	EXPECT_EQ(llist_reverse_order(&one.node), &one.node);
	EXPECT_EQ(one.node.next, nullptr);
}

/* Adders on several threads, one serialised remover: every node comes out
 * exactly once. */
TEST(Llist, ConcurrentAddersLoseNothing)
{
	const int nthreads = 4, per = 5000;
	LLIST_HEAD(head);
	std::vector<ln> nodes(nthreads * per);
	std::vector<std::thread> threads;
	std::multiset<int> got;

	for (int t = 0; t < nthreads; t++)
		threads.emplace_back([&, t] {
			for (int i = 0; i < per; i++) {
				ln *n = &nodes[t * per + i];
				n->id = t * per + i;
				llist_add(&n->node, &head);
			}
		});
	size_t taken = 0;
	while (taken < nodes.size() / 2) {
		struct llist_node *n = llist_del_first(&head);
		if (n) {
			got.insert(container_of(n, ln, node)->id);
			taken++;
		}
	}
	for (auto &t : threads)
		t.join();
	for (struct llist_node *n = llist_del_all(&head); n; n = n->next)
		got.insert(container_of(n, ln, node)->id);

	ASSERT_EQ(got.size(), nodes.size());
	EXPECT_EQ(std::set<int>(got.begin(), got.end()).size(), nodes.size());
}

} // namespace
