/* Binary search over a sorted array. */
#ifndef _TAREL_BSEARCH_H
#define _TAREL_BSEARCH_H

#include <tarel/types.h>

extern "C" {
/* A matching element, or NULL.  cmp(key, element) returns negative, 0 or
 * positive; with several equal elements any one of them may be returned. */
void *bsearch(const void *key, const void *base, size_t num, size_t size,
	      int (*cmp)(const void *key, const void *elt));
}

#endif
