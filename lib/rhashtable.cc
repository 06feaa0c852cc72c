/* Resizable hash table: initialisation, bucket tables (flat and nested),
 * the slow insert path, the resize worker, stable walks and destruction.
 * The fast lookup, insert and remove are inline in <tarel/rhashtable.h>.
 *
 * A resize links a future table to the current one and moves the chains
 * over bucket by bucket; inserts go to the newest table at once, lookups
 * and removals try every table in turn.  Entries are moved last-first, so
 * the rest of an old chain stays reachable from its head for lock-free
 * readers still walking it; an old table is freed only after a grace
 * period. */
#include <tarel/atomic.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/jhash.h>
#include <tarel/kernel.h>
#include <tarel/list.h>
#include <tarel/log2.h>
#include <tarel/mutex.h>
#include <tarel/random.h>
#include <tarel/rcupdate.h>
#include <tarel/rhashtable.h>
#include <tarel/slab.h>
#include <tarel/spinlock.h>
#include <tarel/workqueue.h>

#define HASH_DEFAULT_SIZE 64UL
#define HASH_MIN_SIZE 4U
#define BUCKET_LOCKS_PER_CPU 32UL
/* Processors counted when sizing a lock array. */
#define BUCKET_LOCKS_MAX_CPUS 64U

/* Nested tables are built of pages of 512 pointers. */
#define RHT_NEST_PAGE_SIZE 4096UL
#define RHT_NEST_SHIFT 9U
static_assert((1UL << RHT_NEST_SHIFT) * sizeof(void *) == RHT_NEST_PAGE_SIZE);

/* One slot of a nested level: a lower level, or a bucket head at the
 * leaves. */
union nested_table {
	union nested_table *table;
	struct rhash_head *bucket;
};

static u32 head_hashfn(struct rhashtable *ht, const struct bucket_table *tbl,
		       const struct rhash_head *he)
{
	return rht_head_hashfn(ht, tbl, he, ht->p);
}

/* --- Bucket lock arrays --- */

extern "C" {

int __alloc_bucket_spinlocks(spinlock_t **locks, unsigned int *locks_mask, size_t max_size,
			     unsigned int cpu_mult, gfp_t gfp, const char *name,
			     struct lock_class_key *key)
{
	spinlock_t *tlocks;
	unsigned int i, size;

	if (!max_size)
		return -EINVAL;
	if (cpu_mult) {
		/* Processors not yet set up still need one lock. */
		unsigned int nr_pcpus = max(1u, min(num_possible_cpus(), BUCKET_LOCKS_MAX_CPUS));

		size = (unsigned int)min<size_t>((size_t)nr_pcpus * cpu_mult, max_size);
	} else {
		size = (unsigned int)max_size;
	}

	if (gfpflags_allow_blocking(gfp))
		tlocks = (spinlock_t *)kvmalloc_array(size, sizeof(spinlock_t), gfp);
	else
		tlocks = (spinlock_t *)kmalloc_array(size, sizeof(spinlock_t), gfp);
	if (!tlocks)
		return -ENOMEM;
	/* The class name and key serve only the lock checker. */
	for (i = 0; i < size; i++)
		spin_lock_init(&tlocks[i]);

	*locks = tlocks;
	*locks_mask = size - 1;
	return 0;
}
EXPORT_SYMBOL(__alloc_bucket_spinlocks);

void free_bucket_spinlocks(spinlock_t *locks)
{
	kvfree(locks);
}
EXPORT_SYMBOL(free_bucket_spinlocks);

u32 rhashtable_jhash2(const void *key, u32 length, u32 seed)
{
	return jhash2((const u32 *)key, length, seed);
}
EXPORT_SYMBOL(rhashtable_jhash2);

} /* extern "C" */

static u32 rht_jhash(const void *key, u32 length, u32 seed)
{
	return jhash(key, length, seed);
}

/* --- Bucket tables --- */

static void nested_table_free(union nested_table *ntbl, unsigned int size)
{
	const unsigned int len = 1u << RHT_NEST_SHIFT;

	ntbl = ntbl->table;
	if (!ntbl)
		return;

	if (size > len) {
		size >>= RHT_NEST_SHIFT;
		for (unsigned int i = 0; i < len; i++)
			nested_table_free(ntbl + i, size);
	}

	kfree(ntbl);
}

static void nested_bucket_table_free(const struct bucket_table *tbl)
{
	unsigned int size = tbl->size >> tbl->nest;
	unsigned int len = 1u << tbl->nest;
	union nested_table *ntbl = (union nested_table *)tbl->buckets[0];

	for (unsigned int i = 0; i < len; i++)
		nested_table_free(ntbl + i, size);

	kfree(ntbl);
}

static void bucket_table_free(const struct bucket_table *tbl)
{
	if (tbl->nest)
		nested_bucket_table_free(tbl);

	free_bucket_spinlocks(tbl->locks);
	kvfree(tbl);
}

static void bucket_table_free_rcu(struct rcu_head *head)
{
	bucket_table_free(container_of(head, struct bucket_table, rcu));
}

/* The page below *prev, allocated (without sleeping) when missing.  Leaf
 * pages start with every bucket empty. */
static union nested_table *nested_table_alloc(struct rhashtable *ht, union nested_table **prev,
					      bool leaf)
{
	union nested_table *ntbl = rcu_dereference_raw(*prev);

	if (ntbl)
		return ntbl;

	ntbl = (union nested_table *)kzalloc(RHT_NEST_PAGE_SIZE, GFP_ATOMIC);
	if (ntbl && leaf)
		for (unsigned int i = 0; i < (1u << RHT_NEST_SHIFT); i++)
			INIT_RHT_NULLS_HEAD(ntbl[i].bucket);

	rcu_assign_pointer(*prev, ntbl);
	return ntbl;
}

static struct bucket_table *nested_bucket_table_alloc(struct rhashtable *ht, size_t nbuckets,
						      gfp_t gfp)
{
	struct bucket_table *tbl;
	size_t size;

	if (nbuckets < (1UL << (RHT_NEST_SHIFT + 1)))
		return NULL;

	size = sizeof(*tbl) + sizeof(tbl->buckets[0]);

	tbl = (struct bucket_table *)kzalloc(size, gfp);
	if (!tbl)
		return NULL;

	if (!nested_table_alloc(ht, (union nested_table **)tbl->buckets, false)) {
		kfree(tbl);
		return NULL;
	}

	tbl->nest = (ilog2(nbuckets) - 1) % RHT_NEST_SHIFT + 1;
	return tbl;
}

static struct bucket_table *bucket_table_alloc(struct rhashtable *ht, size_t nbuckets, gfp_t gfp)
{
	struct bucket_table *tbl;
	size_t size, max_locks;
	size_t flat = nbuckets;

	size = sizeof(*tbl) + nbuckets * sizeof(tbl->buckets[0]);
	if (gfp == GFP_KERNEL)
		tbl = (struct bucket_table *)kvzalloc(size, gfp);
	else
		tbl = (struct bucket_table *)kvzalloc(size, gfp | __GFP_NOWARN | __GFP_NORETRY);

	/* Where a large allocation cannot wait, build the table from pages. */
	if (!tbl && gfp != GFP_KERNEL) {
		tbl = nested_bucket_table_alloc(ht, nbuckets, gfp);
		flat = 0;
	}
	if (!tbl)
		return NULL;

	tbl->size = (unsigned int)nbuckets;

	/* Every sub-table of a nested table lies under one lock. */
	max_locks = nbuckets >> 1;
	if (tbl->nest)
		max_locks = min<size_t>(max_locks, 1UL << tbl->nest);

	if (__alloc_bucket_spinlocks(&tbl->locks, &tbl->locks_mask, max_locks, ht->p.locks_mul,
				     gfp, "rhashtable_bucket", NULL) < 0) {
		tbl->locks = NULL;
		bucket_table_free(tbl);
		return NULL;
	}

	INIT_LIST_HEAD(&tbl->walkers);

	tbl->hash_rnd = get_random_u32();

	for (size_t i = 0; i < flat; i++)
		INIT_RHT_NULLS_HEAD(tbl->buckets[i]);

	return tbl;
}

extern "C" {

/* The bucket head for hash in a nested table; a missing sub-table reads as
 * a static empty bucket, which nobody may write. */
struct rhash_head **rht_bucket_nested(const struct bucket_table *tbl, unsigned int hash)
{
	static struct rhash_head *rhnull = (struct rhash_head *)RHT_NULLS_MARKER(0);
	unsigned int index = hash & ((1u << tbl->nest) - 1);
	unsigned int size = tbl->size >> tbl->nest;
	unsigned int subhash = hash;
	union nested_table *ntbl;

	ntbl = (union nested_table *)rcu_dereference_raw(tbl->buckets[0]);
	ntbl = rcu_dereference_raw(ntbl[index].table);
	subhash >>= tbl->nest;

	while (ntbl && size > (1u << RHT_NEST_SHIFT)) {
		index = subhash & ((1u << RHT_NEST_SHIFT) - 1);
		ntbl = rcu_dereference_raw(ntbl[index].table);
		size >>= RHT_NEST_SHIFT;
		subhash >>= RHT_NEST_SHIFT;
	}

	if (!ntbl)
		return &rhnull;

	return &ntbl[subhash].bucket;
}
EXPORT_SYMBOL(rht_bucket_nested);

/* The same, creating the missing pages on the way; NULL when a page cannot
 * be allocated. */
struct rhash_head **rht_bucket_nested_insert(struct rhashtable *ht, struct bucket_table *tbl,
					     unsigned int hash)
{
	unsigned int index = hash & ((1u << tbl->nest) - 1);
	unsigned int size = tbl->size >> tbl->nest;
	union nested_table *ntbl;

	ntbl = (union nested_table *)rcu_dereference_raw(tbl->buckets[0]);
	hash >>= tbl->nest;
	ntbl = nested_table_alloc(ht, &ntbl[index].table, size <= (1u << RHT_NEST_SHIFT));

	while (ntbl && size > (1u << RHT_NEST_SHIFT)) {
		index = hash & ((1u << RHT_NEST_SHIFT) - 1);
		size >>= RHT_NEST_SHIFT;
		hash >>= RHT_NEST_SHIFT;
		ntbl = nested_table_alloc(ht, &ntbl[index].table, size <= (1u << RHT_NEST_SHIFT));
	}

	if (!ntbl)
		return NULL;

	return &ntbl[hash].bucket;
}
EXPORT_SYMBOL(rht_bucket_nested_insert);

} /* extern "C" */

/* --- Resizing --- */

static struct bucket_table *rhashtable_last_table(struct rhashtable *ht, struct bucket_table *tbl)
{
	struct bucket_table *new_tbl;

	do {
		new_tbl = tbl;
		tbl = rcu_dereference_raw(tbl->future_tbl);
	} while (tbl);

	return new_tbl;
}

/* Moves the last entry of an old chain to the head of its bucket in the
 * newest table.  0 when one moved, -ENOENT when the chain is empty,
 * -EAGAIN when the newest table is nested (the worker first replaces it). */
static int rhashtable_rehash_one(struct rhashtable *ht, unsigned int old_hash)
{
	struct bucket_table *old_tbl = rcu_dereference_raw(ht->tbl);
	struct bucket_table *new_tbl =
		rhashtable_last_table(ht, rcu_dereference_raw(old_tbl->future_tbl));
	struct rhash_head **pprev = rht_bucket_var(old_tbl, old_hash);
	int err = -EAGAIN;
	struct rhash_head *head, *next, *entry = NULL;
	spinlock_t *new_bucket_lock;
	unsigned int new_hash;

	if (new_tbl->nest)
		goto out;

	err = -ENOENT;

	rht_for_each(entry, old_tbl, old_hash) {
		err = 0;
		next = entry->next;

		if (rht_is_a_nulls(next))
			break;

		pprev = &entry->next;
	}

	if (err)
		goto out;

	new_hash = head_hashfn(ht, new_tbl, entry);

	new_bucket_lock = rht_bucket_lock(new_tbl, new_hash);

	/* Nested inside the old bucket's lock: always old, then new. */
	spin_lock(new_bucket_lock);
	head = new_tbl->buckets[new_hash];

	RCU_INIT_POINTER(entry->next, head);

	rcu_assign_pointer(new_tbl->buckets[new_hash], entry);
	spin_unlock(new_bucket_lock);

	rcu_assign_pointer(*pprev, next);

out:
	return err;
}

static int rhashtable_rehash_chain(struct rhashtable *ht, unsigned int old_hash)
{
	struct bucket_table *old_tbl = rcu_dereference_raw(ht->tbl);
	spinlock_t *old_bucket_lock = rht_bucket_lock(old_tbl, old_hash);
	int err;

	spin_lock_bh(old_bucket_lock);
	while (!(err = rhashtable_rehash_one(ht, old_hash)))
		;

	if (err == -ENOENT) {
		WRITE_ONCE(old_tbl->rehash, old_tbl->rehash + 1);
		err = 0;
	}
	spin_unlock_bh(old_bucket_lock);

	return err;
}

/* Links new_tbl as old_tbl's future table; -EEXIST when one is there. */
static int rhashtable_rehash_attach(struct rhashtable *ht, struct bucket_table *old_tbl,
				    struct bucket_table *new_tbl)
{
	/* Publishes the initialised table: a full barrier on x86. */
	if (cmpxchg(&old_tbl->future_tbl, (struct bucket_table *)NULL, new_tbl))
		return -EEXIST;
	return 0;
}

static int rhashtable_rehash_table(struct rhashtable *ht)
{
	struct bucket_table *old_tbl = rcu_dereference_raw(ht->tbl);
	struct bucket_table *new_tbl;
	struct rhashtable_walker *walker;
	unsigned int old_hash;
	int err;

	new_tbl = rcu_dereference_raw(old_tbl->future_tbl);
	if (!new_tbl)
		return 0;

	for (old_hash = 0; old_hash < old_tbl->size; old_hash++) {
		err = rhashtable_rehash_chain(ht, old_hash);
		if (err)
			return err;
	}

	/* Publish the new table pointer. */
	rcu_assign_pointer(ht->tbl, new_tbl);

	/* Walkers registered on the old table restart on the new one. */
	spin_lock(&ht->lock);
	list_for_each_entry(walker, &old_tbl->walkers, list)
		walker->tbl = NULL;
	spin_unlock(&ht->lock);

	/* Readers may still walk the old chains. */
	call_rcu(&old_tbl->rcu, bucket_table_free_rcu);

	return rcu_dereference_raw(new_tbl->future_tbl) ? -EAGAIN : 0;
}

static int rhashtable_rehash_alloc(struct rhashtable *ht, struct bucket_table *old_tbl,
				   unsigned int size)
{
	struct bucket_table *new_tbl;
	int err;

	new_tbl = bucket_table_alloc(ht, size, GFP_KERNEL);
	if (new_tbl == NULL)
		return -ENOMEM;

	err = rhashtable_rehash_attach(ht, old_tbl, new_tbl);
	if (err)
		bucket_table_free(new_tbl);

	return err;
}

/* Shrinks to the power of two at or above 1.5 times the elements (at least
 * min_size); nothing when the table is not larger than that. */
static int rhashtable_shrink(struct rhashtable *ht)
{
	struct bucket_table *old_tbl = rcu_dereference_raw(ht->tbl);
	unsigned int nelems = (unsigned int)atomic_read(&ht->nelems);
	unsigned int size = 0;

	if (nelems)
		size = (unsigned int)roundup_pow_of_two((unsigned long)nelems * 3 / 2);
	if (size < ht->p.min_size)
		size = ht->p.min_size;

	if (old_tbl->size <= size)
		return 0;

	if (rcu_dereference_raw(old_tbl->future_tbl))
		return -EEXIST;

	return rhashtable_rehash_alloc(ht, old_tbl, size);
}

/* The resize worker: grows, shrinks or flattens the newest table, then
 * moves everything over.  Sleeps. */
static void rht_deferred_worker(struct work_struct *work)
{
	struct rhashtable *ht = container_of(work, struct rhashtable, run_work);
	struct bucket_table *tbl;
	int err = 0;

	mutex_lock(&ht->mutex);

	tbl = rcu_dereference_raw(ht->tbl);
	tbl = rhashtable_last_table(ht, tbl);

	if (rht_grow_above_75(ht, tbl))
		err = rhashtable_rehash_alloc(ht, tbl, tbl->size * 2);
	else if (ht->p.automatic_shrinking && rht_shrink_below_30(ht, tbl))
		err = rhashtable_shrink(ht);
	else if (tbl->nest)
		err = rhashtable_rehash_alloc(ht, tbl, tbl->size);

	if (!err || err == -EEXIST) {
		int nerr = rhashtable_rehash_table(ht);

		err = err ?: nerr;
	}

	mutex_unlock(&ht->mutex);

	if (err)
		schedule_work(&ht->run_work);
}

/* From the slow insert path (atomic context): attaches a future table of
 * the same size, or double when above 75%. */
static int rhashtable_insert_rehash(struct rhashtable *ht, struct bucket_table *tbl)
{
	struct bucket_table *old_tbl;
	struct bucket_table *new_tbl;
	unsigned int size;
	int err;

	old_tbl = rcu_dereference(ht->tbl);

	size = tbl->size;

	err = -EBUSY;

	if (rht_grow_above_75(ht, tbl))
		size *= 2;
	/* Never more than one rehash pending. */
	else if (old_tbl != tbl)
		goto fail;

	err = -ENOMEM;

	new_tbl = bucket_table_alloc(ht, size, GFP_ATOMIC | __GFP_NOWARN);
	if (new_tbl == NULL)
		goto fail;

	err = rhashtable_rehash_attach(ht, tbl, new_tbl);
	if (err) {
		bucket_table_free(new_tbl);
		if (err == -EEXIST)
			err = 0;
	} else {
		schedule_work(&ht->run_work);
	}

	return err;

fail:
	/* Someone else's rehash serves as well. */
	if (likely(rcu_dereference_raw(tbl->future_tbl)))
		return 0;

	/* Let the worker retry the allocation where it may sleep. */
	if (err == -ENOMEM)
		schedule_work(&ht->run_work);

	return err;
}

/* Looks for key in one bucket.  The existing object; NULL when obj joined
 * an rhltable key list; -EAGAIN when the chain is too long; -ENOENT. */
static void *rhashtable_lookup_one(struct rhashtable *ht, struct bucket_table *tbl,
				   unsigned int hash, const void *key, struct rhash_head *obj)
{
	struct rhashtable_compare_arg arg = { ht, key };
	struct rhash_head **pprev;
	struct rhash_head *head;
	int elasticity;

	elasticity = 16;
	pprev = rht_bucket_var(tbl, hash);
	rht_for_each_continue(head, *pprev, tbl, hash) {
		struct rhlist_head *list;
		struct rhlist_head *plist;

		elasticity--;
		if (!key || (ht->p.obj_cmpfn ? ht->p.obj_cmpfn(&arg, rht_obj(ht, head))
					     : rhashtable_compare(&arg, rht_obj(ht, head)))) {
			pprev = &head->next;
			continue;
		}

		if (!ht->rhlist)
			return rht_obj(ht, head);

		list = container_of(obj, struct rhlist_head, rhead);
		plist = container_of(head, struct rhlist_head, rhead);

		RCU_INIT_POINTER(list->next, plist);
		head = head->next;
		RCU_INIT_POINTER(list->rhead.next, head);
		rcu_assign_pointer(*pprev, obj);

		return NULL;
	}

	if (elasticity <= 0)
		return ERR_PTR(-EAGAIN);

	return ERR_PTR(-ENOENT);
}

/* Inserts obj at the head of its bucket after a lookup gave data.  NULL on
 * success; the future table to try next; or an error pointer (-EEXIST for
 * a duplicate, -E2BIG, -EAGAIN, -ENOMEM). */
static struct bucket_table *rhashtable_insert_one(struct rhashtable *ht, struct bucket_table *tbl,
						  unsigned int hash, struct rhash_head *obj,
						  void *data)
{
	struct rhash_head **pprev;
	struct bucket_table *new_tbl;
	struct rhash_head *head;

	if (!IS_ERR_OR_NULL(data))
		return (struct bucket_table *)ERR_PTR(-EEXIST);

	if (PTR_ERR(data) != -EAGAIN && PTR_ERR(data) != -ENOENT)
		return (struct bucket_table *)ERR_CAST(data);

	new_tbl = rcu_dereference(tbl->future_tbl);
	if (new_tbl)
		return new_tbl;

	if (PTR_ERR(data) != -ENOENT)
		return (struct bucket_table *)ERR_CAST(data);

	if (unlikely(rht_grow_above_max(ht, tbl)))
		return (struct bucket_table *)ERR_PTR(-E2BIG);

	if (unlikely(rht_grow_above_100(ht, tbl)))
		return (struct bucket_table *)ERR_PTR(-EAGAIN);

	pprev = rht_bucket_insert(ht, tbl, hash);
	if (!pprev)
		return (struct bucket_table *)ERR_PTR(-ENOMEM);

	head = *pprev;

	RCU_INIT_POINTER(obj->next, head);
	if (ht->rhlist) {
		struct rhlist_head *list = container_of(obj, struct rhlist_head, rhead);

		RCU_INIT_POINTER(list->next, NULL);
	}

	rcu_assign_pointer(*pprev, obj);

	atomic_inc(&ht->nelems);
	if (rht_grow_above_75(ht, tbl))
		schedule_work(&ht->run_work);

	return NULL;
}

static void *rhashtable_try_insert(struct rhashtable *ht, const void *key, struct rhash_head *obj)
{
	struct bucket_table *new_tbl;
	struct bucket_table *tbl;
	unsigned int hash;
	spinlock_t *lock;
	void *data;

	tbl = rcu_dereference(ht->tbl);

	/* Take the oldest table whose bucket for obj is not moved yet. */
	for (;;) {
		hash = head_hashfn(ht, tbl, obj);
		lock = rht_bucket_lock(tbl, hash);
		spin_lock_bh(lock);

		if (READ_ONCE(tbl->rehash) <= hash)
			break;

		spin_unlock_bh(lock);
		tbl = rcu_dereference(tbl->future_tbl);
	}

	data = rhashtable_lookup_one(ht, tbl, hash, key, obj);
	new_tbl = rhashtable_insert_one(ht, tbl, hash, obj, data);
	if (PTR_ERR(new_tbl) != -EEXIST)
		data = ERR_CAST(new_tbl);

	while (!IS_ERR_OR_NULL(new_tbl)) {
		spinlock_t *new_lock;

		tbl = new_tbl;
		hash = head_hashfn(ht, tbl, obj);
		new_lock = rht_bucket_lock(tbl, hash);
		/* Nested inside the first table's lock. */
		spin_lock(new_lock);

		data = rhashtable_lookup_one(ht, tbl, hash, key, obj);
		new_tbl = rhashtable_insert_one(ht, tbl, hash, obj, data);
		if (PTR_ERR(new_tbl) != -EEXIST)
			data = ERR_CAST(new_tbl);

		spin_unlock(new_lock);
	}

	spin_unlock_bh(lock);

	if (PTR_ERR(data) == -EAGAIN)
		data = ERR_PTR(rhashtable_insert_rehash(ht, tbl) ?: -EAGAIN);

	return data;
}

extern "C" {

/* The insert path during a resize, on a long chain or when the table is
 * full.  Returns NULL, the existing object, or an error pointer. */
void *rhashtable_insert_slow(struct rhashtable *ht, const void *key, struct rhash_head *obj)
{
	void *data;

	do {
		rcu_read_lock();
		data = rhashtable_try_insert(ht, key, obj);
		rcu_read_unlock();
	} while (PTR_ERR(data) == -EAGAIN);

	return data;
}
EXPORT_SYMBOL_GPL(rhashtable_insert_slow);

/* --- Stable walks --- */

/* Prepares a walk and registers it on the current table.  Call
 * rhashtable_walk_exit when done. */
void rhashtable_walk_enter(struct rhashtable *ht, struct rhashtable_iter *iter)
{
	iter->ht = ht;
	iter->p = NULL;
	iter->list = NULL;
	iter->slot = 0;
	iter->skip = 0;
	iter->end_of_table = false;

	spin_lock(&ht->lock);
	iter->walker.tbl = rcu_dereference_raw(ht->tbl);
	list_add(&iter->walker.list, &iter->walker.tbl->walkers);
	spin_unlock(&ht->lock);
}
EXPORT_SYMBOL_GPL(rhashtable_walk_enter);

void rhashtable_walk_exit(struct rhashtable_iter *iter)
{
	spin_lock(&iter->ht->lock);
	if (iter->walker.tbl)
		list_del(&iter->walker.list);
	spin_unlock(&iter->ht->lock);
}
EXPORT_SYMBOL_GPL(rhashtable_walk_exit);

/* Enters the walk's RCU section.  -EAGAIN when the table walked was
 * replaced by a resize: the walk then starts over in the new table and may
 * return objects again. */
int rhashtable_walk_start_check(struct rhashtable_iter *iter)
{
	struct rhashtable *ht = iter->ht;
	bool rhlist = ht->rhlist;

	rcu_read_lock();

	spin_lock(&ht->lock);
	if (iter->walker.tbl)
		list_del(&iter->walker.list);
	spin_unlock(&ht->lock);

	if (iter->end_of_table)
		return 0;
	if (!iter->walker.tbl) {
		/* A true restart: the old position means nothing here. */
		iter->walker.tbl = rcu_dereference(ht->tbl);
		iter->slot = 0;
		iter->skip = 0;
		iter->p = NULL;
		iter->list = NULL;
		return -EAGAIN;
	}

	if (iter->p && !rhlist) {
		/* Is the current object still there?  Then its position is
		 * the new skip. */
		struct rhash_head *p;
		unsigned int skip = 0;

		rht_for_each_rcu(p, iter->walker.tbl, iter->slot) {
			skip++;
			if (p == iter->p) {
				iter->skip = skip;
				goto found;
			}
		}
		iter->p = NULL;
	} else if (iter->p && rhlist) {
		struct rhash_head *p;
		struct rhlist_head *list;
		unsigned int skip = 0;

		rht_for_each_rcu(p, iter->walker.tbl, iter->slot) {
			for (list = container_of(p, struct rhlist_head, rhead); list;
			     list = rcu_dereference(list->next)) {
				skip++;
				if (list == iter->list) {
					iter->p = p;
					iter->skip = skip;
					goto found;
				}
			}
		}
		iter->p = NULL;
	}
found:
	return 0;
}
EXPORT_SYMBOL_GPL(rhashtable_walk_start_check);

} /* extern "C" */

/* The entry after the first skip ones of the current slot, or of a later
 * slot; at the end of the table, the next table (-EAGAIN) or the end. */
static void *__rhashtable_walk_find_next(struct rhashtable_iter *iter)
{
	struct bucket_table *tbl = iter->walker.tbl;
	struct rhlist_head *list = iter->list;
	struct rhashtable *ht = iter->ht;
	struct rhash_head *p = iter->p;
	bool rhlist = ht->rhlist;

	if (!tbl)
		return NULL;

	for (; iter->slot < tbl->size; iter->slot++) {
		unsigned int skip = iter->skip;

		rht_for_each_rcu(p, tbl, iter->slot) {
			if (rhlist) {
				list = container_of(p, struct rhlist_head, rhead);
				do {
					if (!skip)
						goto next;
					skip--;
					list = rcu_dereference(list->next);
				} while (list);

				continue;
			}
			if (!skip)
				break;
			skip--;
		}

	next:
		if (!rht_is_a_nulls(p)) {
			iter->skip++;
			iter->p = p;
			iter->list = list;
			return rht_obj(ht, rhlist ? &list->rhead : p);
		}

		iter->skip = 0;
	}

	iter->p = NULL;

	/* Make sure a table linked before the last bucket was moved is seen. */
	smp_rmb();

	iter->walker.tbl = rcu_dereference(tbl->future_tbl);
	if (iter->walker.tbl) {
		iter->slot = 0;
		iter->skip = 0;
		return ERR_PTR(-EAGAIN);
	}
	iter->end_of_table = true;

	return NULL;
}

extern "C" {

/* The next object of the walk; NULL at the end; an -EAGAIN error pointer
 * when the walk moved on to a newer table (objects may come again). */
void *rhashtable_walk_next(struct rhashtable_iter *iter)
{
	struct rhlist_head *list = iter->list;
	struct rhashtable *ht = iter->ht;
	struct rhash_head *p = iter->p;
	bool rhlist = ht->rhlist;

	if (p) {
		if (!rhlist || !(list = rcu_dereference(list->next))) {
			p = rcu_dereference(p->next);
			list = container_of(p, struct rhlist_head, rhead);
		}
		if (!rht_is_a_nulls(p)) {
			iter->skip++;
			iter->p = p;
			iter->list = list;
			return rht_obj(ht, rhlist ? &list->rhead : p);
		}

		/* The slot is done; go on from the next one. */
		iter->skip = 0;
		iter->slot++;
	}

	return __rhashtable_walk_find_next(iter);
}
EXPORT_SYMBOL_GPL(rhashtable_walk_next);

/* The current object again, or the next one when there is none. */
void *rhashtable_walk_peek(struct rhashtable_iter *iter)
{
	struct rhlist_head *list = iter->list;
	struct rhashtable *ht = iter->ht;
	struct rhash_head *p = iter->p;

	if (p)
		return rht_obj(ht, ht->rhlist ? &list->rhead : p);

	/* skip counts one past the last object returned: find that one. */
	if (iter->skip)
		iter->skip--;

	return __rhashtable_walk_find_next(iter);
}
EXPORT_SYMBOL_GPL(rhashtable_walk_peek);

/* Leaves the walk's RCU section, staying registered on the table unless a
 * resize has already moved all of it. */
void rhashtable_walk_stop(struct rhashtable_iter *iter)
{
	struct rhashtable *ht;
	struct bucket_table *tbl = iter->walker.tbl;

	if (!tbl)
		goto out;

	ht = iter->ht;

	spin_lock(&ht->lock);
	if (READ_ONCE(tbl->rehash) < tbl->size)
		list_add(&iter->walker.list, &tbl->walkers);
	else
		iter->walker.tbl = NULL;
	spin_unlock(&ht->lock);

out:
	rcu_read_unlock();
}
EXPORT_SYMBOL_GPL(rhashtable_walk_stop);

/* --- Set-up and tear-down --- */

/* Sets up a table.  -EINVAL for an inconsistent parameter set (no key
 * length and no object hash, or an object hash without a compare
 * function); -ENOMEM only when even the smallest table cannot be had,
 * which the allocator never lets happen once it is up. */
int rhashtable_init(struct rhashtable *ht, const struct rhashtable_params *params)
{
	struct bucket_table *tbl;
	size_t size;

	if ((!params->key_len && !params->obj_hashfn) ||
	    (params->obj_hashfn && !params->obj_cmpfn))
		return -EINVAL;

	*ht = {};
	mutex_init(&ht->mutex);
	spin_lock_init(&ht->lock);
	ht->p = *params;

	if (params->min_size)
		ht->p.min_size = (u16)roundup_pow_of_two(params->min_size);

	/* Total entries are capped at 2^31, so nelems cannot overflow. */
	ht->max_elems = 1u << 31;

	if (params->max_size) {
		ht->p.max_size = (unsigned int)rounddown_pow_of_two(params->max_size);
		if (ht->p.max_size < ht->max_elems / 2)
			ht->max_elems = ht->p.max_size * 2;
	}

	ht->p.min_size = max<u16>(ht->p.min_size, HASH_MIN_SIZE);

	if (params->nelem_hint)
		size = max<size_t>(roundup_pow_of_two((unsigned long)params->nelem_hint * 4 / 3),
				   ht->p.min_size);
	else
		size = max<size_t>(HASH_DEFAULT_SIZE, ht->p.min_size);

	if (params->locks_mul)
		ht->p.locks_mul = (u8)roundup_pow_of_two(params->locks_mul);
	else
		ht->p.locks_mul = BUCKET_LOCKS_PER_CPU;

	ht->key_len = ht->p.key_len;
	if (!params->hashfn) {
		ht->p.hashfn = rht_jhash;

		/* Whole words hash faster as words. */
		if (!(ht->key_len & (sizeof(u32) - 1))) {
			ht->key_len /= sizeof(u32);
			ht->p.hashfn = rhashtable_jhash2;
		}
	}

	/* The first table must exist: retry with the smallest one, with
	 * flags that do not fail once the allocator is up. */
	tbl = bucket_table_alloc(ht, size, GFP_KERNEL);
	if (unlikely(tbl == NULL)) {
		size = max<u16>(ht->p.min_size, HASH_MIN_SIZE);
		tbl = bucket_table_alloc(ht, size, GFP_KERNEL | __GFP_NOFAIL);
	}
	if (unlikely(tbl == NULL))
		return -ENOMEM;

	atomic_set(&ht->nelems, 0);

	RCU_INIT_POINTER(ht->tbl, tbl);

	INIT_WORK(&ht->run_work, rht_deferred_worker);

	return 0;
}
EXPORT_SYMBOL_GPL(rhashtable_init);

int rhltable_init(struct rhltable *hlt, const struct rhashtable_params *params)
{
	int err = rhashtable_init(&hlt->ht, params);

	hlt->ht.rhlist = true;
	return err;
}
EXPORT_SYMBOL_GPL(rhltable_init);

} /* extern "C" */

static void rhashtable_free_one(struct rhashtable *ht, struct rhash_head *obj,
				void (*free_fn)(void *ptr, void *arg), void *arg)
{
	struct rhlist_head *list;

	if (!ht->rhlist) {
		free_fn(rht_obj(ht, obj), arg);
		return;
	}

	list = container_of(obj, struct rhlist_head, rhead);
	do {
		obj = &list->rhead;
		list = list->next;
		free_fn(rht_obj(ht, obj), arg);
	} while (list);
}

extern "C" {

/* Stops the worker, calls free_fn(object, arg) for every object when given,
 * and frees every table.  No insert, remove or walk may run concurrently.
 * Sleeps. */
void rhashtable_free_and_destroy(struct rhashtable *ht, void (*free_fn)(void *ptr, void *arg),
				 void *arg)
{
	struct bucket_table *tbl, *next_tbl;

	cancel_work_sync(&ht->run_work);

	mutex_lock(&ht->mutex);
	tbl = rcu_dereference_raw(ht->tbl);
	while (tbl) {
		if (free_fn) {
			for (unsigned int i = 0; i < tbl->size; i++) {
				struct rhash_head *pos, *next;

				for (pos = *rht_bucket(tbl, i),
				    next = !rht_is_a_nulls(pos) ? pos->next : NULL;
				     !rht_is_a_nulls(pos);
				     pos = next, next = !rht_is_a_nulls(pos) ? pos->next : NULL)
					rhashtable_free_one(ht, pos, free_fn, arg);
			}
		}

		next_tbl = rcu_dereference_raw(tbl->future_tbl);
		bucket_table_free(tbl);
		tbl = next_tbl;
	}
	ht->tbl = NULL;
	mutex_unlock(&ht->mutex);
}
EXPORT_SYMBOL_GPL(rhashtable_free_and_destroy);

void rhashtable_destroy(struct rhashtable *ht)
{
	rhashtable_free_and_destroy(ht, NULL, NULL);
}
EXPORT_SYMBOL_GPL(rhashtable_destroy);

} /* extern "C" */
