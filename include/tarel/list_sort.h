#ifndef _TAREL_LIST_SORT_H
#define _TAREL_LIST_SORT_H

#include <tarel/types.h>

struct list_head;

/* Compares two entries of the list: a result <= 0 keeps a before b.  It may
 * also be called with the same entry twice (result ignored), from which a
 * caller sorting a very long list may yield the processor. */
typedef int (*list_sort_cmp_func_t)(void *priv, struct list_head *a, struct list_head *b);

extern "C" {
/* Stable merge sort of the list at head; allocates nothing. */
void list_sort(void *priv, struct list_head *head, list_sort_cmp_func_t cmp);
}

#endif
