/* Resizable hash table with lock-free lookups.
 *
 * Objects embed an rhash_head (rhlist_head in an rhltable, where several
 * objects may share a key).  Buckets are singly linked chains ending in a
 * nulls marker, each guarded by one lock of the table's lock array.
 * Lookups run under rcu_read_lock() without locks; when the table grows
 * too full (or too empty, with automatic_shrinking) a worker links a new
 * "future" table and moves the chains over one bucket at a time, while
 * inserts go to the newest table and lookups and removals try each table
 * in turn.
 *
 * The operations here are expanded in the users' code with the users'
 * constant parameters, which must be those the table was initialised with.
 * Insert and remove take bucket locks (sleeping locks in this
 * configuration) and may therefore sleep; lookups never do. */
#ifndef _TAREL_RHASHTABLE_H
#define _TAREL_RHASHTABLE_H

#include <tarel/bug.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/jhash.h>
#include <tarel/kernel.h>
#include <tarel/list.h>
#include <tarel/rcupdate.h>
#include <tarel/rhashtable-types.h>
#include <tarel/spinlock.h>
#include <tarel/workqueue.h>

/* One bucket array with its locks.  A nested table (nest != 0), made when
 * a large contiguous allocation failed, keeps in buckets[0] a page of
 * pointers to page-sized sub-tables. */
struct bucket_table {
	unsigned int size;        /* buckets, a power of two */
	unsigned int nest;        /* hash bits of the top level; 0 = flat */
	unsigned int rehash;      /* buckets already moved to future_tbl */
	u32 hash_rnd;
	unsigned int locks_mask;
	spinlock_t *locks;
	struct list_head walkers;
	struct rcu_head rcu;
	struct bucket_table *future_tbl;
	struct rhash_head *buckets[];
};

/* The end of every chain and every empty bucket. */
#define RHT_NULLS_MARKER(ptr) ((void *)(((unsigned long)(ptr) << 1) | 1UL))
#define INIT_RHT_NULLS_HEAD(ptr) ((ptr) = (struct rhash_head *)RHT_NULLS_MARKER(0))

static inline bool rht_is_a_nulls(const struct rhash_head *ptr)
{
	return (unsigned long)ptr & 1;
}

/* The object around a chain link. */
static inline void *rht_obj(const struct rhashtable *ht, const struct rhash_head *he)
{
	return (char *)he - ht->p.head_offset;
}

static inline unsigned int rht_bucket_index(const struct bucket_table *tbl, unsigned int hash)
{
	return hash & (tbl->size - 1);
}

/* The hash of a key; params must equal ht->p (they are the user's
 * constant copy).  Initialisation always fills in hashfn. */
static inline unsigned int rht_key_get_hash(struct rhashtable *ht, const void *key,
					    const struct rhashtable_params params,
					    unsigned int hash_rnd)
{
	return ht->p.hashfn(key, ht->key_len, hash_rnd);
}

static inline unsigned int rht_key_hashfn(struct rhashtable *ht, const struct bucket_table *tbl,
					  const void *key, const struct rhashtable_params params)
{
	return rht_bucket_index(tbl, rht_key_get_hash(ht, key, params, tbl->hash_rnd));
}

static inline unsigned int rht_head_hashfn(struct rhashtable *ht, const struct bucket_table *tbl,
					   const struct rhash_head *he,
					   const struct rhashtable_params params)
{
	const char *ptr = (const char *)rht_obj(ht, he);

	if (likely(params.obj_hashfn))
		return rht_bucket_index(tbl, params.obj_hashfn(ptr, params.key_len ?: ht->p.key_len,
							       tbl->hash_rnd));
	return rht_key_hashfn(ht, tbl, ptr + params.key_offset, params);
}

/* Load thresholds of a table. */
static inline bool rht_grow_above_75(const struct rhashtable *ht, const struct bucket_table *tbl)
{
	return atomic_read(&ht->nelems) > (int)(tbl->size / 4 * 3) &&
	       (!ht->p.max_size || tbl->size < ht->p.max_size);
}

static inline bool rht_shrink_below_30(const struct rhashtable *ht,
				       const struct bucket_table *tbl)
{
	return atomic_read(&ht->nelems) < (int)(tbl->size * 3 / 10) &&
	       tbl->size > ht->p.min_size;
}

static inline bool rht_grow_above_100(const struct rhashtable *ht,
				      const struct bucket_table *tbl)
{
	return atomic_read(&ht->nelems) > (int)tbl->size &&
	       (!ht->p.max_size || tbl->size < ht->p.max_size);
}

static inline bool rht_grow_above_max(const struct rhashtable *ht,
				      const struct bucket_table *tbl)
{
	return (unsigned int)atomic_read(&ht->nelems) >= ht->max_elems;
}

static inline spinlock_t *rht_bucket_lock(const struct bucket_table *tbl, unsigned int hash)
{
	return &tbl->locks[hash & tbl->locks_mask];
}

struct lock_class_key;

extern "C" {

int rhashtable_init(struct rhashtable *ht, const struct rhashtable_params *params);
int rhltable_init(struct rhltable *hlt, const struct rhashtable_params *params);
void *rhashtable_insert_slow(struct rhashtable *ht, const void *key, struct rhash_head *obj);
void rhashtable_walk_enter(struct rhashtable *ht, struct rhashtable_iter *iter);
void rhashtable_walk_exit(struct rhashtable_iter *iter);
[[nodiscard]] int rhashtable_walk_start_check(struct rhashtable_iter *iter);
void *rhashtable_walk_next(struct rhashtable_iter *iter);
void *rhashtable_walk_peek(struct rhashtable_iter *iter);
void rhashtable_walk_stop(struct rhashtable_iter *iter);
void rhashtable_free_and_destroy(struct rhashtable *ht, void (*free_fn)(void *ptr, void *arg),
				 void *arg);
void rhashtable_destroy(struct rhashtable *ht);
struct rhash_head **rht_bucket_nested(const struct bucket_table *tbl, unsigned int hash);
struct rhash_head **rht_bucket_nested_insert(struct rhashtable *ht, struct bucket_table *tbl,
					     unsigned int hash);
u32 rhashtable_jhash2(const void *key, u32 length, u32 seed);

/* A general array of bucket locks: up to max_size of them, cpu_mult per
 * possible processor (at most 64 counted) when cpu_mult is nonzero. */
int __alloc_bucket_spinlocks(spinlock_t **locks, unsigned int *lock_mask, size_t max_size,
			     unsigned int cpu_mult, gfp_t gfp, const char *name,
			     struct lock_class_key *key);
void free_bucket_spinlocks(spinlock_t *locks);

} /* extern "C" */

/* Enters a walk with its RCU section; a table replaced meanwhile shows as
 * -EAGAIN from rhashtable_walk_start_check. */
static inline void rhashtable_walk_start(struct rhashtable_iter *iter)
{
	(void)rhashtable_walk_start_check(iter);
}

/* Bucket heads, through the nested levels when there are any.  A missing
 * nested sub-table reads as an empty bucket that must not be written. */
static inline struct rhash_head *const *rht_bucket(const struct bucket_table *tbl,
						   unsigned int hash)
{
	return unlikely(tbl->nest) ? rht_bucket_nested(tbl, hash) : &tbl->buckets[hash];
}

static inline struct rhash_head **rht_bucket_var(struct bucket_table *tbl, unsigned int hash)
{
	return unlikely(tbl->nest) ? rht_bucket_nested(tbl, hash) : &tbl->buckets[hash];
}

/* For writers about to link into the bucket: NULL when a nested page
 * cannot be allocated. */
static inline struct rhash_head **rht_bucket_insert(struct rhashtable *ht,
						    struct bucket_table *tbl, unsigned int hash)
{
	return unlikely(tbl->nest) ? rht_bucket_nested_insert(ht, tbl, hash) : &tbl->buckets[hash];
}

/* Chain walks; the _rcu forms for readers, the others under the bucket
 * lock. */
#define rht_for_each_continue(pos, head, tbl, hash)                              \
	for (pos = (head); !rht_is_a_nulls(pos); pos = (pos)->next)
#define rht_for_each(pos, tbl, hash) rht_for_each_continue(pos, *rht_bucket(tbl, hash), tbl, hash)

#define rht_for_each_rcu_continue(pos, head, tbl, hash)                          \
	for (({ barrier(); }), pos = rcu_dereference_raw(head); !rht_is_a_nulls(pos); \
	     pos = rcu_dereference_raw((pos)->next))
#define rht_for_each_rcu(pos, tbl, hash)                                         \
	rht_for_each_rcu_continue(pos, *rht_bucket(tbl, hash), tbl, hash)

/* The objects with one key in an rhltable, from the list lookup returns. */
#define rhl_for_each_rcu(pos, list) for (pos = (list); pos; pos = rcu_dereference_raw((pos)->next))
#define rhl_for_each_entry_rcu(tpos, pos, list, member)                          \
	for (pos = (list); pos && ((tpos = container_of(pos, __typeof__(*tpos), member)), 1); \
	     pos = rcu_dereference_raw((pos)->next))

static inline int rhashtable_compare(struct rhashtable_compare_arg *arg, const void *obj)
{
	struct rhashtable *ht = arg->ht;
	const char *ptr = (const char *)obj;

	return __builtin_memcmp(ptr + ht->p.key_offset, arg->key, ht->p.key_len);
}

/* The first chain entry matching key, in the current table and then in
 * each future table.  Under rcu_read_lock. */
static inline struct rhash_head *__rhashtable_lookup(struct rhashtable *ht, const void *key,
						     const struct rhashtable_params params)
{
	struct rhashtable_compare_arg arg = { ht, key };
	struct bucket_table *tbl;
	struct rhash_head *he;
	unsigned int hash;

	tbl = rcu_dereference(ht->tbl);
restart:
	hash = rht_key_hashfn(ht, tbl, key, params);
	rht_for_each_rcu(he, tbl, hash) {
		if (params.obj_cmpfn ? params.obj_cmpfn(&arg, rht_obj(ht, he))
				     : rhashtable_compare(&arg, rht_obj(ht, he)))
			continue;
		return he;
	}

	/* A miss may mean the entry moved on to a newer table. */
	smp_rmb();
	tbl = rcu_dereference(tbl->future_tbl);
	if (unlikely(tbl))
		goto restart;

	return NULL;
}

/* The object with key, or NULL.  The caller holds rcu_read_lock. */
static inline void *rhashtable_lookup(struct rhashtable *ht, const void *key,
				      const struct rhashtable_params params)
{
	struct rhash_head *he = __rhashtable_lookup(ht, key, params);

	return he ? rht_obj(ht, he) : NULL;
}

/* The same, taking rcu_read_lock itself; the object may go away once it
 * returns unless the caller holds a reference some other way. */
static inline void *rhashtable_lookup_fast(struct rhashtable *ht, const void *key,
					   const struct rhashtable_params params)
{
	void *obj;

	rcu_read_lock();
	obj = rhashtable_lookup(ht, key, params);
	rcu_read_unlock();

	return obj;
}

/* The list of objects with key in an rhltable, or NULL.  Under
 * rcu_read_lock. */
static inline struct rhlist_head *rhltable_lookup(struct rhltable *hlt, const void *key,
						  const struct rhashtable_params params)
{
	struct rhash_head *he = __rhashtable_lookup(&hlt->ht, key, params);

	return he ? container_of(he, struct rhlist_head, rhead) : NULL;
}

/* Inserts obj unless key (when not NULL) is present.  Returns NULL on
 * success, the existing object, or an error pointer: -ENOMEM, -E2BIG,
 * -EBUSY.  In an rhltable an existing key gets obj in front of its list. */
static inline void *__rhashtable_insert_fast(struct rhashtable *ht, const void *key,
					     struct rhash_head *obj,
					     const struct rhashtable_params params, bool rhlist)
{
	struct rhashtable_compare_arg arg = { ht, key };
	struct rhash_head **pprev;
	struct bucket_table *tbl;
	struct rhash_head *head;
	spinlock_t *lock;
	unsigned int hash;
	int elasticity;
	void *data;

	rcu_read_lock();

	tbl = rcu_dereference(ht->tbl);
	hash = rht_head_hashfn(ht, tbl, obj, params);
	lock = rht_bucket_lock(tbl, hash);
	spin_lock_bh(lock);

	/* A resize is under way: the slow path finds the right table. */
	if (unlikely(rcu_dereference_raw(tbl->future_tbl))) {
	slow_path:
		spin_unlock_bh(lock);
		rcu_read_unlock();
		return rhashtable_insert_slow(ht, key, obj);
	}

	elasticity = 16;
	pprev = rht_bucket_insert(ht, tbl, hash);
	data = ERR_PTR(-ENOMEM);
	if (!pprev)
		goto out;

	rht_for_each_continue(head, *pprev, tbl, hash) {
		struct rhlist_head *plist;
		struct rhlist_head *list;

		elasticity--;
		if (!key || (params.obj_cmpfn ? params.obj_cmpfn(&arg, rht_obj(ht, head))
					      : rhashtable_compare(&arg, rht_obj(ht, head)))) {
			pprev = &head->next;
			continue;
		}

		data = rht_obj(ht, head);

		if (!rhlist)
			goto out;

		list = container_of(obj, struct rhlist_head, rhead);
		plist = container_of(head, struct rhlist_head, rhead);

		RCU_INIT_POINTER(list->next, plist);
		head = head->next;
		RCU_INIT_POINTER(list->rhead.next, head);
		rcu_assign_pointer(*pprev, obj);

		goto good;
	}

	/* Too long a chain: rehash with a new seed (slow path). */
	if (elasticity <= 0)
		goto slow_path;

	data = ERR_PTR(-E2BIG);
	if (unlikely(rht_grow_above_max(ht, tbl)))
		goto out;

	if (unlikely(rht_grow_above_100(ht, tbl)))
		goto slow_path;

	head = *pprev;
	RCU_INIT_POINTER(obj->next, head);
	if (rhlist) {
		struct rhlist_head *list = container_of(obj, struct rhlist_head, rhead);

		RCU_INIT_POINTER(list->next, nullptr);
	}

	rcu_assign_pointer(*pprev, obj);

	atomic_inc(&ht->nelems);
	if (rht_grow_above_75(ht, tbl))
		schedule_work(&ht->run_work);

good:
	data = NULL;

out:
	spin_unlock_bh(lock);
	rcu_read_unlock();

	return data;
}

/* Inserts obj without looking for its key.  Returns 0 or -ENOMEM, -E2BIG,
 * -EBUSY. */
static inline int rhashtable_insert_fast(struct rhashtable *ht, struct rhash_head *obj,
					 const struct rhashtable_params params)
{
	void *ret = __rhashtable_insert_fast(ht, NULL, obj, params, false);

	if (IS_ERR(ret))
		return (int)PTR_ERR(ret);
	return ret == NULL ? 0 : -EEXIST;
}

/* rhltable insertion under an explicit key; objects may share keys. */
static inline int rhltable_insert_key(struct rhltable *hlt, const void *key,
				      struct rhlist_head *list,
				      const struct rhashtable_params params)
{
	return PTR_ERR_OR_ZERO(__rhashtable_insert_fast(&hlt->ht, key, &list->rhead, params, true));
}

static inline int rhltable_insert(struct rhltable *hlt, struct rhlist_head *list,
				  const struct rhashtable_params params)
{
	const char *key = (const char *)rht_obj(&hlt->ht, &list->rhead);

	return rhltable_insert_key(hlt, key + params.key_offset, list, params);
}

/* Inserts obj unless its key is present (-EEXIST).  Tables hashing whole
 * objects use the _key form. */
static inline int rhashtable_lookup_insert_fast(struct rhashtable *ht, struct rhash_head *obj,
						const struct rhashtable_params params)
{
	const char *key = (const char *)rht_obj(ht, obj);
	void *ret;

	BUG_ON(ht->p.obj_hashfn);

	ret = __rhashtable_insert_fast(ht, key + ht->p.key_offset, obj, params, false);
	if (IS_ERR(ret))
		return (int)PTR_ERR(ret);
	return ret == NULL ? 0 : -EEXIST;
}

/* As rhashtable_lookup_insert_fast, but returns the existing object (or
 * NULL, or an error pointer). */
static inline void *rhashtable_lookup_get_insert_fast(struct rhashtable *ht,
						      struct rhash_head *obj,
						      const struct rhashtable_params params)
{
	const char *key = (const char *)rht_obj(ht, obj);

	BUG_ON(ht->p.obj_hashfn);

	return __rhashtable_insert_fast(ht, key + ht->p.key_offset, obj, params, false);
}

/* For tables with obj_hashfn: inserts obj unless key is present. */
static inline int rhashtable_lookup_insert_key(struct rhashtable *ht, const void *key,
					       struct rhash_head *obj,
					       const struct rhashtable_params params)
{
	void *ret;

	BUG_ON(!ht->p.obj_hashfn || !key);

	ret = __rhashtable_insert_fast(ht, key, obj, params, false);
	if (IS_ERR(ret))
		return (int)PTR_ERR(ret);
	return ret == NULL ? 0 : -EEXIST;
}

static inline void *rhashtable_lookup_get_insert_key(struct rhashtable *ht, const void *key,
						     struct rhash_head *obj,
						     const struct rhashtable_params params)
{
	BUG_ON(!ht->p.obj_hashfn || !key);

	return __rhashtable_insert_fast(ht, key, obj, params, false);
}

/* Unlinks obj from tbl.  Returns 0 when it was there, -ENOENT when not. */
static inline int __rhashtable_remove_fast_one(struct rhashtable *ht, struct bucket_table *tbl,
					       struct rhash_head *obj,
					       const struct rhashtable_params params, bool rhlist)
{
	struct rhash_head **pprev;
	struct rhash_head *he;
	spinlock_t *lock;
	unsigned int hash;
	int err = -ENOENT;

	hash = rht_head_hashfn(ht, tbl, obj, params);
	lock = rht_bucket_lock(tbl, hash);

	spin_lock_bh(lock);

	pprev = rht_bucket_var(tbl, hash);
	rht_for_each_continue(he, *pprev, tbl, hash) {
		struct rhlist_head *list = container_of(he, struct rhlist_head, rhead);

		if (he != obj) {
			struct rhlist_head **lpprev;

			pprev = &he->next;

			if (!rhlist)
				continue;

			/* A later member of this key's list? */
			do {
				lpprev = &list->next;
				list = list->next;
			} while (list && obj != &list->rhead);

			if (!list)
				continue;

			list = list->next;
			RCU_INIT_POINTER(*lpprev, list);
			err = 0;
			break;
		}

		obj = obj->next;
		err = 1;

		if (rhlist) {
			/* The next object of the same key takes the chain
			 * place; the key stays counted. */
			list = list->next;
			if (list) {
				RCU_INIT_POINTER(list->rhead.next, obj);
				obj = &list->rhead;
				err = 0;
			}
		}

		rcu_assign_pointer(*pprev, obj);
		break;
	}

	spin_unlock_bh(lock);

	if (err > 0) {
		atomic_dec(&ht->nelems);
		if (unlikely(ht->p.automatic_shrinking && rht_shrink_below_30(ht, tbl)))
			schedule_work(&ht->run_work);
		err = 0;
	}

	return err;
}

static inline int __rhashtable_remove_fast(struct rhashtable *ht, struct rhash_head *obj,
					   const struct rhashtable_params params, bool rhlist)
{
	struct bucket_table *tbl;
	int err;

	rcu_read_lock();

	tbl = rcu_dereference(ht->tbl);

	/* Having held and released the bucket lock of one table, a future
	 * table not yet visible means the object is not in one. */
	while ((err = __rhashtable_remove_fast_one(ht, tbl, obj, params, rhlist)) &&
	       (tbl = rcu_dereference(tbl->future_tbl)))
		;

	rcu_read_unlock();

	return err;
}

/* Removes obj.  Returns 0, or -ENOENT when it is not in the table. */
static inline int rhashtable_remove_fast(struct rhashtable *ht, struct rhash_head *obj,
					 const struct rhashtable_params params)
{
	return __rhashtable_remove_fast(ht, obj, params, false);
}

static inline int rhltable_remove(struct rhltable *hlt, struct rhlist_head *list,
				  const struct rhashtable_params params)
{
	return __rhashtable_remove_fast(&hlt->ht, &list->rhead, params, true);
}

static inline void rhltable_walk_enter(struct rhltable *hlt, struct rhashtable_iter *iter)
{
	rhashtable_walk_enter(&hlt->ht, iter);
}

static inline void rhltable_free_and_destroy(struct rhltable *hlt,
					     void (*free_fn)(void *ptr, void *arg), void *arg)
{
	rhashtable_free_and_destroy(&hlt->ht, free_fn, arg);
}

static inline void rhltable_destroy(struct rhltable *hlt)
{
	rhltable_free_and_destroy(hlt, NULL, NULL);
}

#endif
