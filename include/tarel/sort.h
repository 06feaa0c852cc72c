/* In-place array sort with a caller-supplied comparison. */
#ifndef _TAREL_SORT_H
#define _TAREL_SORT_H

#include <tarel/types.h>

extern "C" {
/* Sorts num elements of size bytes at base; not stable.  cmp_func returns
 * negative, 0 or positive; swap_func exchanges two elements, or is NULL to
 * let sort pick a word-sized exchange for 4- and 8-byte elements and a
 * byte-wise one otherwise.  Needs no memory, no recursion, and
 * O(n log n) comparisons in every case. */
void sort(void *base, size_t num, size_t size,
	  int (*cmp_func)(const void *, const void *),
	  void (*swap_func)(void *, void *, int size));
}

#endif
