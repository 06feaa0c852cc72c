/* Stable bottom-up merge sort of a list_head list.
 *
 * The entries are taken one at a time into an array of partial lists, as
 * in binary counting: slot k holds a sorted run of 2^k entries or is
 * empty.  While merging, the lists are singly linked and NULL-terminated;
 * the prev pointers are rebuilt only once, during the last merge.  Merges
 * take from the earlier run on equal keys, which keeps the sort stable. */
#include <tarel/export.h>
#include <tarel/kernel.h>
#include <tarel/list.h>
#include <tarel/list_sort.h>
#include <tarel/printk.h>

/* Runs of up to 2^20 entries; the last slot is a sentinel. */
#define MAX_LIST_LENGTH_BITS 20

/* Merges two NULL-terminated sorted runs; a holds the earlier entries. */
static struct list_head *merge(void *priv, list_sort_cmp_func_t cmp, struct list_head *a,
			       struct list_head *b)
{
	struct list_head head, *tail = &head;

	while (a && b) {
		if (cmp(priv, a, b) <= 0) {
			tail->next = a;
			a = a->next;
		} else {
			tail->next = b;
			b = b->next;
		}
		tail = tail->next;
	}
	tail->next = a ?: b;
	return head.next;
}

/* The final merge: also restores the prev pointers and closes the ring
 * through head. */
static void merge_and_restore_back_links(void *priv, list_sort_cmp_func_t cmp,
					 struct list_head *head, struct list_head *a,
					 struct list_head *b)
{
	struct list_head *tail = head;
	u8 count = 0;

	while (a && b) {
		if (cmp(priv, a, b) <= 0) {
			tail->next = a;
			a->prev = tail;
			a = a->next;
		} else {
			tail->next = b;
			b->prev = tail;
			b = b->next;
		}
		tail = tail->next;
	}
	tail->next = a ?: b;

	do {
		/* A long tail needs no comparisons, but the caller still gets
		 * a call every 256 entries, in which it may yield. */
		if (unlikely(!++count))
			cmp(priv, tail->next, tail->next);

		tail->next->prev = tail;
		tail = tail->next;
	} while (tail->next);

	tail->next = head;
	head->prev = tail;
}

extern "C" void list_sort(void *priv, struct list_head *head, list_sort_cmp_func_t cmp)
{
	static bool warned_too_long;
	struct list_head *part[MAX_LIST_LENGTH_BITS + 1] = {};
	unsigned int lev;
	unsigned int max_lev = 0;
	struct list_head *list;

	if (list_empty(head))
		return;

	head->prev->next = NULL;
	list = head->next;

	while (list) {
		struct list_head *cur = list;

		list = list->next;
		cur->next = NULL;

		/* The older runs are the first argument: stability. */
		for (lev = 0; part[lev]; lev++) {
			cur = merge(priv, cmp, part[lev], cur);
			part[lev] = NULL;
		}
		if (lev > max_lev) {
			if (unlikely(lev >= ARRAY_SIZE(part) - 1)) {
				/* The carry reached the sentinel: keep the
				 * run in the last real slot (still correct,
				 * less balanced). */
				if (!warned_too_long) {
					warned_too_long = true;
					printk(KERN_DEBUG "list too long for efficiency\n");
				}
				lev--;
			}
			max_lev = lev;
		}
		part[lev] = cur;
	}

	/* Lower slots hold later entries, so they go second. */
	for (lev = 0; lev < max_lev; lev++)
		if (part[lev])
			list = merge(priv, cmp, part[lev], list);

	merge_and_restore_back_links(priv, cmp, head, part[max_lev], list);
}
EXPORT_SYMBOL(list_sort);
