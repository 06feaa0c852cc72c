/* Priority-sorted lists: order, the priority ring, deletion and requeue,
 * with the ring's invariant checked against the node list. */
#include <gtest/gtest.h>

#include <tarel/plist.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

extern "C" unsigned int tarel_host_warn_count;

namespace {

struct pn {
	struct plist_node node;
	int id;
};

std::vector<std::pair<int, int>> order(struct plist_head *head)
{
	std::vector<std::pair<int, int>> out;
	struct plist_node *pos;

	plist_for_each(pos, head)
		out.emplace_back(pos->prio, container_of(pos, pn, node)->id);
	return out;
}

/* The ring holds exactly the first node of each distinct priority, in
 * ascending order (a ring of one looks empty); the node list is sorted. */
void check_ring(struct plist_head *head)
{
	struct plist_node *pos, *prev = nullptr;
	std::vector<struct plist_node *> firsts;

	plist_for_each(pos, head) {
		if (prev)
			ASSERT_LE(prev->prio, pos->prio);
		bool first = !prev || prev->prio != pos->prio;
		if (first)
			firsts.push_back(pos);
		else
			ASSERT_TRUE(list_empty(&pos->prio_list)) << "follower on the ring, prio " << pos->prio;
		prev = pos;
	}
	if (firsts.size() < 2)
		return;
	/* Walk the ring from the first node. */
	struct plist_node *it = firsts[0];
	for (size_t i = 0; i < firsts.size(); i++) {
		ASSERT_EQ(it, firsts[i]);
		it = list_entry(it->prio_list.next, struct plist_node, prio_list);
	}
	ASSERT_EQ(it, firsts[0]);
}

void add(pn *n, int prio, int id, struct plist_head *head)
{
	plist_node_init(&n->node, prio);
	n->id = id;
	plist_add(&n->node, head);
}

TEST(Plist, EqualPriorityGoesAfterItsPeers)
{
	PLIST_HEAD(head);
	pn n[4];

	add(&n[0], 1, 0, &head);
	add(&n[1], 9, 1, &head);
	add(&n[2], 5, 2, &head);
	add(&n[3], 5, 3, &head);
	EXPECT_EQ(order(&head), (std::vector<std::pair<int, int>>{ { 1, 0 }, { 5, 2 }, { 5, 3 }, { 9, 1 } }));
	check_ring(&head);
	/* The ring still has the old 5, not the new one. */
	EXPECT_FALSE(list_empty(&n[2].node.prio_list));
	EXPECT_TRUE(list_empty(&n[3].node.prio_list));
	EXPECT_EQ(plist_first(&head), &n[0].node);
	EXPECT_EQ(plist_last(&head), &n[1].node);
}

TEST(Plist, DeletingFirstOfPriorityPromotesFollower)
{
	PLIST_HEAD(head);
	pn n[4];

	add(&n[0], 1, 0, &head);
	add(&n[1], 5, 1, &head);
	add(&n[2], 5, 2, &head);
	add(&n[3], 9, 3, &head);
	plist_del(&n[1].node, &head);
	EXPECT_TRUE(plist_node_empty(&n[1].node));
	EXPECT_TRUE(list_empty(&n[1].node.prio_list));
	EXPECT_FALSE(list_empty(&n[2].node.prio_list));
	check_ring(&head);
	EXPECT_EQ(order(&head), (std::vector<std::pair<int, int>>{ { 1, 0 }, { 5, 2 }, { 9, 3 } }));
}

TEST(Plist, RequeueMovesBehindItsPeersOnly)
{
	PLIST_HEAD(head);
	pn n[5];

	add(&n[0], 1, 0, &head);
	add(&n[1], 5, 1, &head);
	add(&n[2], 5, 2, &head);
	add(&n[3], 5, 3, &head);
	add(&n[4], 9, 4, &head);

	/* The only node of its priority: unchanged. */
	auto before = order(&head);
	plist_requeue(&n[0].node, &head);
	EXPECT_EQ(order(&head), before);
	plist_requeue(&n[4].node, &head);
	EXPECT_EQ(order(&head), before);

	/* Round robin among the 5s, before the 9. */
	plist_requeue(&n[1].node, &head);
	EXPECT_EQ(order(&head), (std::vector<std::pair<int, int>>{ { 1, 0 }, { 5, 2 }, { 5, 3 }, { 5, 1 }, { 9, 4 } }));
	check_ring(&head);
	plist_requeue(&n[2].node, &head);
	EXPECT_EQ(order(&head), (std::vector<std::pair<int, int>>{ { 1, 0 }, { 5, 3 }, { 5, 1 }, { 5, 2 }, { 9, 4 } }));
	check_ring(&head);
}

TEST(Plist, RandomOperationsKeepOrderAndRing)
{
	PLIST_HEAD(head);
	std::vector<pn> n(60);
	std::vector<bool> in(n.size(), false);
	std::vector<std::pair<int, int>> model; /* (prio, id) in list order */
	std::mt19937 rng(5);

	for (int step = 0; step < 4000; step++) {
		int i = (int)(rng() % n.size());
		if (!in[i]) {
			int prio = (int)(rng() % 7) - 3;
			add(&n[i], prio, i, &head);
			auto pos = std::upper_bound(model.begin(), model.end(), std::make_pair(prio, INT_MAX));
			model.insert(pos, { prio, i });
			in[i] = true;
		} else if (rng() % 2) {
			plist_del(&n[i].node, &head);
			model.erase(std::find(model.begin(), model.end(), std::make_pair(n[i].node.prio, i)));
			in[i] = false;
		} else {
			plist_requeue(&n[i].node, &head);
			auto it = std::find(model.begin(), model.end(), std::make_pair(n[i].node.prio, i));
			auto v = *it;
			model.erase(it);
			model.insert(std::upper_bound(model.begin(), model.end(), std::make_pair(v.first, INT_MAX)), v);
		}
		ASSERT_EQ(order(&head), model) << "step " << step;
		check_ring(&head);
		if (HasFatalFailure())
			return;
	}
}

/* Adding a node that is still on a list warns and changes nothing: linking
 * it twice would corrupt both lists. */
TEST(Plist, AddingLinkedNodeWarnsAndIsRefused)
{
	PLIST_HEAD(head);
	pn n[2];

	add(&n[0], 1, 0, &head);
	add(&n[1], 2, 1, &head);
	unsigned int warns = tarel_host_warn_count;
	plist_add(&n[0].node, &head);
	EXPECT_EQ(tarel_host_warn_count, warns + 1);
	EXPECT_EQ(order(&head), (std::vector<std::pair<int, int>>{ { 1, 0 }, { 2, 1 } }));
	check_ring(&head);
}

} // namespace
