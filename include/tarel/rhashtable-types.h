/* Types of the resizable hash table (rhashtable.h has the operations).
 * Separate so that structures embedding a table need not pull in the
 * inline operations. */
#ifndef _TAREL_RHASHTABLE_TYPES_H
#define _TAREL_RHASHTABLE_TYPES_H

#include <tarel/atomic.h>
#include <tarel/compiler.h>
#include <tarel/mutex.h>
#include <tarel/spinlock_types.h>
#include <tarel/types.h>
#include <tarel/workqueue.h>

/* Chain link embedded in every object; chains end in a "nulls" marker (a
 * value with bit 0 set) instead of NULL. */
struct rhash_head {
	struct rhash_head *next;
};

/* For tables whose objects may share a key: the chain holds the first
 * object of each key, and next links the others with the same key. */
struct rhlist_head {
	struct rhash_head rhead;
	struct rhlist_head *next;
};

struct bucket_table;
struct rhashtable;

struct rhashtable_compare_arg {
	struct rhashtable *ht;
	const void *key;
};

typedef u32 (*rht_hashfn_t)(const void *data, u32 len, u32 seed);
typedef u32 (*rht_obj_hashfn_t)(const void *data, u32 len, u32 seed);
/* 0 when obj matches arg->key. */
typedef int (*rht_obj_cmpfn_t)(struct rhashtable_compare_arg *arg, const void *obj);

struct rhashtable_params {
	u16 nelem_hint;           /* expected number of elements */
	u16 key_len;              /* key length in bytes */
	u16 key_offset;           /* offset of the key in the object */
	u16 head_offset;          /* offset of the rhash_head in the object */
	unsigned int max_size;    /* bucket limit, 0 = none */
	u16 min_size;             /* smallest bucket count */
	bool automatic_shrinking; /* shrink below 30% load */
	u8 locks_mul;             /* bucket locks per processor */
	rht_hashfn_t hashfn;
	rht_obj_hashfn_t obj_hashfn;
	rht_obj_cmpfn_t obj_cmpfn;
};

struct rhashtable {
	struct bucket_table *tbl;
	unsigned int key_len;     /* as passed to hashfn: words for jhash2 */
	unsigned int max_elems;
	struct rhashtable_params p;
	bool rhlist;
	struct work_struct run_work;
	struct mutex mutex;       /* serialises the worker and destruction */
	spinlock_t lock;          /* guards the walker lists */
	atomic_t nelems;
};

struct rhltable {
	struct rhashtable ht;
};

/* Registration of a stable walk on a table, so a resize can tell it. */
struct rhashtable_walker {
	struct list_head list;
	struct bucket_table *tbl; /* NULL once that table was replaced */
};

struct rhashtable_iter {
	struct rhashtable *ht;
	struct rhash_head *p;
	struct rhlist_head *list;
	struct rhashtable_walker walker;
	unsigned int slot;
	unsigned int skip;
	bool end_of_table;
};

#endif
