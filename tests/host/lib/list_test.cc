/* Doubly linked lists: operations against a model, the corruption checks
 * (each stops the kernel with its own message), hash-bucket lists, and the
 * stable list sort. */
#include <gtest/gtest.h>

#include <tarel/kernel.h>
#include <tarel/list.h>
#include <tarel/list_sort.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "klog_capture.h"

namespace {

struct item {
	int key;
	int seq;
	struct list_head node;
};

/* The ring must be consistent both ways and hold exactly want, in order. */
void expect_list(struct list_head *head, const std::vector<item *> &want)
{
	size_t i = 0;
	struct list_head *pos;

	for (pos = head->next; pos != head; pos = pos->next, i++) {
		ASSERT_LT(i, want.size());
		ASSERT_EQ(pos, &want[i]->node);
		ASSERT_EQ(pos->next->prev, pos);
		ASSERT_EQ(pos->prev->next, pos);
	}
	ASSERT_EQ(i, want.size());
	ASSERT_EQ(head->next->prev, head);
	ASSERT_EQ(head->prev->next, head);
	EXPECT_EQ(list_empty(head), want.empty());
	EXPECT_EQ(list_is_singular(head), want.size() == 1);
}

TEST(List, RandomOperationsMatchModel)
{
	LIST_HEAD(a);
	LIST_HEAD(b);
	std::vector<item> items(64);
	std::list<item *> ma, mb;
	std::mt19937 rng(1234);

	for (size_t i = 0; i < items.size(); i++) {
		items[i].key = (int)i;
		INIT_LIST_HEAD(&items[i].node);
	}
	auto on = [&](item *it) -> std::list<item *> * {
		if (std::find(ma.begin(), ma.end(), it) != ma.end())
			return &ma;
		if (std::find(mb.begin(), mb.end(), it) != mb.end())
			return &mb;
		return nullptr;
	};

	for (int step = 0; step < 5000; step++) {
		item *it = &items[rng() % items.size()];
		bool to_a = rng() & 1;
		struct list_head *head = to_a ? &a : &b;
		std::list<item *> &m = to_a ? ma : mb;
		std::list<item *> *cur = on(it);

		switch (rng() % 8) {
		case 0:
			if (!cur) {
				list_add(&it->node, head);
				m.push_front(it);
			}
			break;
		case 1:
			if (!cur) {
				list_add_tail(&it->node, head);
				m.push_back(it);
			}
			break;
		case 2:
			if (cur) {
				list_del_init(&it->node);
				cur->remove(it);
				EXPECT_TRUE(list_empty(&it->node));
			}
			break;
		case 3:
			if (cur) {
				list_move(&it->node, head);
				cur->remove(it);
				m.push_front(it);
			}
			break;
		case 4:
			if (cur) {
				list_move_tail(&it->node, head);
				cur->remove(it);
				m.push_back(it);
			}
			break;
		case 5: {
			/* Splice the other list onto this one, at the front or
			 * the back. */
			struct list_head *other = to_a ? &b : &a;
			std::list<item *> &mo = to_a ? mb : ma;

			if (rng() & 1) {
				list_splice_init(other, head);
				m.splice(m.begin(), mo);
			} else {
				list_splice_tail_init(other, head);
				m.splice(m.end(), mo);
			}
			EXPECT_TRUE(list_empty(other));
			break;
		}
		case 6:
			list_rotate_left(head);
			if (!m.empty())
				m.splice(m.end(), m, m.begin());
			break;
		case 7:
			/* The entry leaves poisoned, so that a stale use faults. */
			if (cur) {
				list_del(&it->node);
				cur->remove(it);
				EXPECT_EQ(it->node.next, LIST_POISON1);
				EXPECT_EQ(it->node.prev, LIST_POISON2);
			}
			break;
		}
		expect_list(&a, std::vector<item *>(ma.begin(), ma.end()));
		expect_list(&b, std::vector<item *>(mb.begin(), mb.end()));
		if (HasFatalFailure())
			return;
	}
}

TEST(List, DeletedEntryHoldsPoisonValues)
{
	LIST_HEAD(head);
	item x{}, y{};

	list_add_tail(&x.node, &head);
	list_add_tail(&y.node, &head);
	list_del(&x.node);
	EXPECT_EQ((unsigned long)x.node.next, 0xdead000000000100UL);
	EXPECT_EQ((unsigned long)x.node.prev, 0xdead000000000200UL);
	expect_list(&head, { &y });
}

TEST(List, CutPositionAndCutBefore)
{
	LIST_HEAD(head);
	LIST_HEAD(cut);
	item it[5]{};

	for (auto &i : it)
		list_add_tail(&i.node, &head);

	/* Up to and including it[1]. */
	list_cut_position(&cut, &head, &it[1].node);
	expect_list(&cut, { &it[0], &it[1] });
	expect_list(&head, { &it[2], &it[3], &it[4] });

	/* Everything before it[4], not including it. */
	INIT_LIST_HEAD(&cut);
	list_cut_before(&cut, &head, &it[4].node);
	expect_list(&cut, { &it[2], &it[3] });
	expect_list(&head, { &it[4] });

	/* Cutting at the head itself yields an empty list. */
	list_cut_position(&cut, &head, &head);
	expect_list(&cut, {});
	expect_list(&head, { &it[4] });
}

TEST(List, TypedIterationForwardReverseAndSafe)
{
	LIST_HEAD(head);
	item it[6]{};
	item *pos, *n;
	std::vector<int> seen;

	for (int i = 0; i < 6; i++) {
		it[i].key = i;
		list_add_tail(&it[i].node, &head);
	}

	list_for_each_entry(pos, &head, node)
		seen.push_back(pos->key);
	EXPECT_EQ(seen, (std::vector<int>{ 0, 1, 2, 3, 4, 5 }));

	seen.clear();
	list_for_each_entry_reverse(pos, &head, node)
		seen.push_back(pos->key);
	EXPECT_EQ(seen, (std::vector<int>{ 5, 4, 3, 2, 1, 0 }));

	/* Deleting the current entry inside the safe walk. */
	list_for_each_entry_safe(pos, n, &head, node)
		if (pos->key % 2)
			list_del(&pos->node);
	seen.clear();
	list_for_each_entry(pos, &head, node)
		seen.push_back(pos->key);
	EXPECT_EQ(seen, (std::vector<int>{ 0, 2, 4 }));

	EXPECT_EQ(list_first_entry(&head, item, node), &it[0]);
	EXPECT_EQ(list_last_entry(&head, item, node), &it[4]);
	EXPECT_EQ(list_next_entry(&it[0], node), &it[2]);

	LIST_HEAD(empty);
	EXPECT_EQ(list_first_entry_or_null(&empty, item, node), nullptr);
}

/* Each corruption case builds a small broken neighbourhood and performs
 * one operation; the check prints the text and stops the kernel before
 * any pointer changes. */
struct corruption_case {
	const char *name;
	void (*run)();
	const char *message; /* extended regex of the report */
};

item g_a, g_b, g_c;
struct list_head g_head;

void setup_three()
{
	INIT_LIST_HEAD(&g_head);
	list_add_tail(&g_a.node, &g_head);
	list_add_tail(&g_b.node, &g_head);
	list_add_tail(&g_c.node, &g_head);
}

/* %px: the raw value as 16 lower-case hexadecimal digits. */
#define PTR "[0-9a-f]{16}"

const corruption_case corruption_cases[] = {
	{ "del twice",
	  [] {
		  setup_three();
		  list_del(&g_b.node);
		  list_del(&g_b.node);
	  },
	  "list_del corruption, " PTR "->next is LIST_POISON1 \\(dead000000000100\\)" },
	{ "del with next NULL",
	  [] {
		  setup_three();
		  g_b.node.next = nullptr;
		  list_del(&g_b.node);
	  },
	  "list_del corruption, " PTR "->next is NULL" },
	{ "del with prev NULL",
	  [] {
		  setup_three();
		  g_b.node.prev = nullptr;
		  list_del(&g_b.node);
	  },
	  "list_del corruption, " PTR "->prev is NULL" },
	{ "del with prev poisoned",
	  [] {
		  setup_three();
		  g_b.node.prev = LIST_POISON2;
		  list_del(&g_b.node);
	  },
	  "list_del corruption, " PTR "->prev is LIST_POISON2 \\(dead000000000200\\)" },
	{ "del with stale prev->next",
	  [] {
		  setup_three();
		  g_a.node.next = &g_c.node;
		  list_del(&g_b.node);
	  },
	  "list_del corruption. prev->next should be " PTR ", but was " PTR },
	{ "del with stale next->prev",
	  [] {
		  setup_three();
		  g_c.node.prev = &g_a.node;
		  list_del(&g_b.node);
	  },
	  "list_del corruption. next->prev should be " PTR ", but was " PTR },
	{ "add with prev NULL",
	  [] {
		  setup_three();
		  __list_add(&g_b.node, nullptr, &g_c.node);
	  },
	  "list_add corruption. prev is NULL." },
	{ "add with next NULL",
	  [] {
		  setup_three();
		  __list_add(&g_b.node, &g_a.node, nullptr);
	  },
	  "list_add corruption. next is NULL." },
	{ "add with stale next->prev",
	  [] {
		  static item x;
		  setup_three();
		  g_c.node.prev = &g_a.node;
		  list_add(&x.node, &g_b.node);
	  },
	  "list_add corruption. next->prev should be prev \\(" PTR "\\), but was " PTR
	  ". \\(next=" PTR "\\)." },
	{ "add with stale prev->next",
	  [] {
		  static item x;
		  setup_three();
		  g_b.node.next = &g_a.node;
		  list_add_tail(&x.node, &g_c.node);
	  },
	  "list_add corruption. prev->next should be next \\(" PTR "\\), but was " PTR
	  ". \\(prev=" PTR "\\)." },
	{ "double add",
	  [] {
		  setup_three();
		  list_add(&g_a.node, &g_head);
	  },
	  "list_add double add: new=" PTR ", prev=" PTR ", next=" PTR "." },
};

TEST(ListDeathTest, CorruptionIsReportedAndStops)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	for (const auto &c : corruption_cases) {
		SCOPED_TRACE(c.name);
		EXPECT_DEATH(c.run(), c.message);
	}
}

/* The exact text of the double deletion, addresses included. */
TEST(ListDeathTest, DoubleDeleteExactText)
{
	static item x;
	static LIST_HEAD(head);
	char expected[128];
	std::string re;

	GTEST_FLAG_SET(death_test_style, "fast");
	list_add(&x.node, &head);
	list_del(&x.node);
	snprintf(expected, sizeof(expected),
		 "list_del corruption, %016lx->next is LIST_POISON1 (dead000000000100)\n",
		 (unsigned long)&x.node);
	for (const char *p = expected; *p; p++) {
		if (*p == '(' || *p == ')')
			re += '\\';
		re += *p;
	}
	EXPECT_DEATH(list_del(&x.node), re);
}

TEST(Hlist, AddDeleteAndIterate)
{
	HLIST_HEAD(h);
	struct hnode {
		int key;
		struct hlist_node node;
	} n[4]{};
	struct hnode *pos;
	struct hlist_node *tmp;
	std::vector<int> seen;

	for (int i = 0; i < 4; i++) {
		n[i].key = i;
		INIT_HLIST_NODE(&n[i].node);
		EXPECT_TRUE(hlist_unhashed(&n[i].node));
	}
	hlist_add_head(&n[0].node, &h);
	hlist_add_head(&n[1].node, &h); /* 1 0 */
	hlist_add_behind(&n[2].node, &n[1].node); /* 1 2 0 */
	hlist_add_before(&n[3].node, &n[1].node); /* 3 1 2 0 */

	hlist_for_each_entry(pos, &h, node)
		seen.push_back(pos->key);
	EXPECT_EQ(seen, (std::vector<int>{ 3, 1, 2, 0 }));
	EXPECT_EQ(n[3].node.pprev, &h.first);
	EXPECT_EQ(n[1].node.pprev, &n[3].node.next);

	/* Deleting the first node moves the head. */
	hlist_del(&n[3].node);
	EXPECT_EQ(h.first, &n[1].node);
	EXPECT_EQ(n[1].node.pprev, &h.first);
	EXPECT_EQ((unsigned long)n[3].node.next, 0xdead000000000100UL);
	EXPECT_EQ((unsigned long)n[3].node.pprev, 0xdead000000000200UL);

	/* del_init on an unhashed node does nothing. */
	hlist_del_init(&n[2].node);
	EXPECT_TRUE(hlist_unhashed(&n[2].node));
	hlist_del_init(&n[2].node);

	seen.clear();
	hlist_for_each_entry_safe(pos, tmp, &h, node) {
		seen.push_back(pos->key);
		hlist_del_init(&pos->node);
	}
	EXPECT_EQ(seen, (std::vector<int>{ 1, 0 }));
	EXPECT_TRUE(hlist_empty(&h));
}

/* ---- list_sort ---------------------------------------------------- */

struct sort_stats {
	long calls = 0;
	long self_calls = 0;
};

int cmp_key(void *priv, struct list_head *a, struct list_head *b)
{
	auto *st = static_cast<sort_stats *>(priv);

	st->calls++;
	if (a == b)
		st->self_calls++;
	return list_entry(a, item, node)->key - list_entry(b, item, node)->key;
}

/* Sorted by key, equal keys in their original order, links consistent. */
void expect_sorted_stable(struct list_head *head, size_t n)
{
	size_t count = 0;
	item *prev = nullptr, *pos;

	ASSERT_EQ(head->next->prev, head);
	list_for_each_entry(pos, head, node) {
		ASSERT_EQ(pos->node.next->prev, &pos->node);
		if (prev) {
			ASSERT_LE(prev->key, pos->key);
			if (prev->key == pos->key)
				ASSERT_LT(prev->seq, pos->seq);
		}
		prev = pos;
		count++;
	}
	ASSERT_EQ(count, n);
}

TEST(ListSort, StableOnManyEqualKeys)
{
	std::mt19937 rng(99);

	for (size_t n : { 1, 2, 3, 17, 256, 1000, 4097 }) {
		SCOPED_TRACE(n);
		std::vector<item> items(n);
		LIST_HEAD(head);
		sort_stats st;

		for (size_t i = 0; i < n; i++) {
			items[i].key = (int)(rng() % 8); /* many ties */
			items[i].seq = (int)i;
			list_add_tail(&items[i].node, &head);
		}
		list_sort(&st, &head, cmp_key);
		expect_sorted_stable(&head, n);
	}
}

TEST(ListSort, EmptyListCallsCompareZeroTimes)
{
	LIST_HEAD(head);
	sort_stats st;

	list_sort(&st, &head, cmp_key);
	EXPECT_TRUE(list_empty(&head));
	EXPECT_EQ(st.calls, 0);
}

/* A long tail left after the last comparison is relinked with a call of
 * cmp(x, x) every 256 entries, from which a caller may yield. */
TEST(ListSort, LongTailGetsPeriodicSelfCompare)
{
	const size_t n = 1024 + 600;
	std::vector<item> items(n);
	LIST_HEAD(head);
	sort_stats st;

	for (size_t i = 0; i < n; i++) {
		items[i].key = (int)i;
		items[i].seq = (int)i;
		list_add_tail(&items[i].node, &head);
	}
	list_sort(&st, &head, cmp_key);
	expect_sorted_stable(&head, n);
	EXPECT_GE(st.self_calls, 1);
}

/* Past 2^20 entries the carry reaches the sentinel slot: the result stays
 * correct and stable, and the debug message is logged once. */
TEST(ListSort, TooLongListStillSortsAndLogsOnce)
{
	const size_t n = (1u << 20) + 3000;
	std::vector<item> items(n);
	LIST_HEAD(head);
	sort_stats st;

	for (size_t i = 0; i < n; i++) {
		items[i].key = (int)((n - i) / 3);
		items[i].seq = (int)i;
		list_add_tail(&items[i].node, &head);
	}
	klog::clear();
	list_sort(&st, &head, cmp_key);
	expect_sorted_stable(&head, n);
	EXPECT_EQ(klog::text, "list too long for efficiency\n");

	/* Once per boot. */
	klog::clear();
	list_sort(&st, &head, cmp_key);
	EXPECT_EQ(klog::text, "");
}

} // namespace
