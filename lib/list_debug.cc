/* Validity checks run before every list insertion and deletion.
 *
 * They look only at the entry's immediate neighbours, which is enough to
 * catch the common corruptions (double deletion, use after deletion, a
 * stale neighbour after a lost update, double insertion) at the first list
 * operation that would spread them.  A failure reports the inconsistent
 * pointers and stops the kernel: continuing would link freed or foreign
 * memory into a live list. */
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/list.h>
#include <tarel/printk.h>

extern "C" bool __list_add_valid(struct list_head *new_entry, struct list_head *prev,
				 struct list_head *next)
{
	if (CHECK_DATA_CORRUPTION(prev == NULL, "list_add corruption. prev is NULL.\n") ||
	    CHECK_DATA_CORRUPTION(next == NULL, "list_add corruption. next is NULL.\n") ||
	    CHECK_DATA_CORRUPTION(next->prev != prev,
				  "list_add corruption. next->prev should be prev (%px), but was %px. (next=%px).\n",
				  prev, next->prev, next) ||
	    CHECK_DATA_CORRUPTION(prev->next != next,
				  "list_add corruption. prev->next should be next (%px), but was %px. (prev=%px).\n",
				  next, prev->next, prev) ||
	    CHECK_DATA_CORRUPTION(new_entry == prev || new_entry == next,
				  "list_add double add: new=%px, prev=%px, next=%px.\n",
				  new_entry, prev, next))
		return false;

	return true;
}
EXPORT_SYMBOL(__list_add_valid);

extern "C" bool __list_del_entry_valid(struct list_head *entry)
{
	struct list_head *prev = entry->prev;
	struct list_head *next = entry->next;

	if (CHECK_DATA_CORRUPTION(next == NULL, "list_del corruption, %px->next is NULL\n", entry) ||
	    CHECK_DATA_CORRUPTION(prev == NULL, "list_del corruption, %px->prev is NULL\n", entry) ||
	    CHECK_DATA_CORRUPTION(next == LIST_POISON1,
				  "list_del corruption, %px->next is LIST_POISON1 (%px)\n",
				  entry, LIST_POISON1) ||
	    CHECK_DATA_CORRUPTION(prev == LIST_POISON2,
				  "list_del corruption, %px->prev is LIST_POISON2 (%px)\n",
				  entry, LIST_POISON2) ||
	    CHECK_DATA_CORRUPTION(prev->next != entry,
				  "list_del corruption. prev->next should be %px, but was %px\n",
				  entry, prev->next) ||
	    CHECK_DATA_CORRUPTION(next->prev != entry,
				  "list_del corruption. next->prev should be %px, but was %px\n",
				  entry, next->prev))
		return false;

	return true;
}
EXPORT_SYMBOL(__list_del_entry_valid);
