/* Lists, the list sort, priority lists, lock-less lists and the timer
 * queue, in the image. */
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/list.h>
#include <tarel/list_sort.h>
#include <tarel/llist.h>
#include <tarel/plist.h>
#include <tarel/timerqueue.h>

namespace {

struct item {
	int key;
	int seq;
	struct list_head node;
};

item items[300];

/* The ring is consistent both ways and holds n entries. */
bool ring_ok(struct list_head *head, int n)
{
	struct list_head *pos;
	int count = 0;

	for (pos = head->next; pos != head; pos = pos->next) {
		if (pos->next->prev != pos || pos->prev->next != pos)
			return false;
		if (++count > n)
			return false;
	}
	return count == n && head->prev->next == head;
}

void add_delete_move(struct ktest_case *tc)
{
	LIST_HEAD(a);
	LIST_HEAD(b);
	item *pos;
	int expect = 0;

	for (int i = 0; i < 4; i++) {
		items[i].key = i;
		list_add_tail(&items[i].node, &a);
	}
	KTEST_EXPECT(tc, ring_ok(&a, 4));

	list_del(&items[1].node);
	KTEST_EXPECT(tc, items[1].node.next == LIST_POISON1);
	KTEST_EXPECT(tc, items[1].node.prev == LIST_POISON2);
	list_move(&items[3].node, &b);
	list_move_tail(&items[0].node, &b);
	KTEST_EXPECT(tc, ring_ok(&a, 1));
	KTEST_EXPECT(tc, ring_ok(&b, 2));
	KTEST_EXPECT(tc, list_first_entry(&b, item, node) == &items[3]);

	list_splice_tail_init(&a, &b);
	KTEST_EXPECT(tc, list_empty(&a));
	KTEST_EXPECT(tc, ring_ok(&b, 3));
	const int order[] = { 3, 0, 2 };
	list_for_each_entry(pos, &b, node)
		KTEST_EXPECT(tc, expect < 3 && pos->key == order[expect++]);

	list_del_init(&items[0].node);
	KTEST_EXPECT(tc, list_empty(&items[0].node));
	KTEST_EXPECT(tc, ring_ok(&b, 2));
}

int cmp_key(void *priv, struct list_head *a, struct list_head *b)
{
	return list_entry(a, item, node)->key - list_entry(b, item, node)->key;
}

void sort_is_stable(struct ktest_case *tc)
{
	LIST_HEAD(head);
	unsigned int x = 12345;
	item *pos, *prev = NULL;
	int n = 0;

	for (int i = 0; i < (int)ARRAY_SIZE(items); i++) {
		x = x * 1103515245 + 12345;
		items[i].key = (int)((x >> 16) % 10);
		items[i].seq = i;
		list_add_tail(&items[i].node, &head);
	}
	list_sort(NULL, &head, cmp_key);
	KTEST_EXPECT(tc, ring_ok(&head, ARRAY_SIZE(items)));
	list_for_each_entry(pos, &head, node) {
		if (prev)
			KTEST_EXPECT(tc, prev->key < pos->key ||
					 (prev->key == pos->key && prev->seq < pos->seq));
		prev = pos;
		n++;
	}
	KTEST_EXPECT_EQ(tc, n, (int)ARRAY_SIZE(items));
}

struct pn {
	struct plist_node node;
	int id;
};

void plist_order_and_requeue(struct ktest_case *tc)
{
	PLIST_HEAD(head);
	static pn n[4];
	const int prio[] = { 1, 5, 9, 5 };

	for (int i = 0; i < 4; i++) {
		plist_node_init(&n[i].node, prio[i]);
		n[i].id = i;
		plist_add(&n[i].node, &head);
	}
	/* 1, 5 (old), 5 (new), 9 */
	KTEST_EXPECT(tc, plist_first(&head) == &n[0].node);
	KTEST_EXPECT(tc, plist_next(&n[1].node) == &n[3].node);
	KTEST_EXPECT(tc, plist_last(&head) == &n[2].node);
	KTEST_EXPECT(tc, list_empty(&n[3].node.prio_list));

	plist_requeue(&n[1].node, &head);
	KTEST_EXPECT(tc, plist_next(&n[0].node) == &n[3].node);
	KTEST_EXPECT(tc, plist_next(&n[3].node) == &n[1].node);
	KTEST_EXPECT(tc, !list_empty(&n[3].node.prio_list));

	plist_del(&n[3].node, &head);
	KTEST_EXPECT(tc, !list_empty(&n[1].node.prio_list));
	KTEST_EXPECT(tc, plist_node_empty(&n[3].node));
}

void llist_add_del_reverse(struct ktest_case *tc)
{
	LLIST_HEAD(head);
	static struct llist_node n[3];

	KTEST_EXPECT(tc, llist_add(&n[0], &head));
	KTEST_EXPECT(tc, !llist_add(&n[1], &head));
	KTEST_EXPECT(tc, !llist_add(&n[2], &head));
	KTEST_EXPECT(tc, llist_del_first(&head) == &n[2]);

	struct llist_node *all = llist_del_all(&head);
	KTEST_EXPECT(tc, llist_empty(&head));
	all = llist_reverse_order(all);
	KTEST_EXPECT(tc, all == &n[0] && all->next == &n[1] && !n[1].next);
	KTEST_EXPECT(tc, llist_reverse_order(NULL) == NULL);
}

void timerqueue_earliest_first(struct ktest_case *tc)
{
	struct timerqueue_head head;
	static struct timerqueue_node t[4];
	const ktime_t when[] = { 300, 100, 200, 100 };

	timerqueue_init_head(&head);
	for (int i = 0; i < 4; i++) {
		timerqueue_init(&t[i]);
		t[i].expires = when[i];
	}
	KTEST_EXPECT(tc, timerqueue_add(&head, &t[0]));
	KTEST_EXPECT(tc, timerqueue_add(&head, &t[1]));
	KTEST_EXPECT(tc, !timerqueue_add(&head, &t[2]));
	KTEST_EXPECT(tc, !timerqueue_add(&head, &t[3])); /* equal: after t[1] */

	struct timerqueue_node *n = timerqueue_getnext(&head);
	const int order[] = { 1, 3, 2, 0 };
	for (int i = 0; i < 4; i++, n = timerqueue_iterate_next(n))
		KTEST_EXPECT(tc, n == &t[order[i]]);
	KTEST_EXPECT(tc, n == NULL);

	KTEST_EXPECT(tc, timerqueue_del(&head, &t[1]));
	KTEST_EXPECT(tc, timerqueue_getnext(&head) == &t[3]);
	KTEST_EXPECT(tc, timerqueue_del(&head, &t[3]));
	KTEST_EXPECT(tc, timerqueue_del(&head, &t[2]));
	KTEST_EXPECT(tc, !timerqueue_del(&head, &t[0]));
	KTEST_EXPECT(tc, !timerqueue_node_queued(&t[0]));
}

struct ktest_case list_cases[] = {
	KTEST_CASE(add_delete_move),
	KTEST_CASE(sort_is_stable),
	KTEST_CASE(plist_order_and_requeue),
	KTEST_CASE(llist_add_del_reverse),
	KTEST_CASE(timerqueue_earliest_first),
};

} // namespace

KTEST_SUITE(list, list_cases);
