/* ID allocators: the IDR (IDs mapped to pointers) and the IDA (IDs only).
 *
 * Both keep a radix tree in IDR mode, where tag 0 (IDR_FREE) marks free
 * IDs.  The IDR stores the user's pointer in the slot of each allocated
 * ID; a slot whose tag 0 is clear is allocated even when it holds NULL.
 * The IDA stores, per block of 1024 IDs, either a small inline bitmap in an
 * exceptional entry (bit k + 2 for ID k of the block, IDs 0-61) or a
 * pointer to a 1024-bit ida_bitmap; a slot keeps tag 0 while its block has
 * a free ID. */
#include <tarel/atomic.h>
#include <tarel/bug.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/idr.h>
#include <tarel/kernel.h>
#include <tarel/percpu.h>
#include <tarel/slab.h>
#include <tarel/spinlock.h>

#include "radix-tree.h"

/* Highest IDA block index: IDs stay within 0..INT_MAX. */
#define IDA_MAX (INT_MAX / IDA_BITMAP_BITS)
static_assert(IDA_MAX == 0x1fffff);

extern "C" {

/* --- IDR --- */

/* Allocates the lowest free ID in [*nextid, max], stores ptr for it and
 * writes it to *nextid.  Returns 0, -EINVAL (ptr is an internal entry),
 * -ENOSPC or -ENOMEM.  The caller holds its lock (see idr_preload). */
int idr_alloc_u32(struct idr *idr, void *ptr, u32 *nextid, unsigned long max, gfp_t gfp)
{
	struct radix_tree_iter iter;
	void **slot;
	unsigned int base = idr->idr_base;
	unsigned int id = *nextid;

	if (WARN_ON_ONCE(radix_tree_is_internal_node(ptr)))
		return -EINVAL;
	if (WARN_ON_ONCE(!(idr->idr_rt.gfp_mask & ROOT_IS_IDR)))
		idr->idr_rt.gfp_mask |= IDR_RT_MARKER;
	/* No ID of the range lies at or above the base. */
	if (max < base)
		return -ENOSPC;

	id = (id < base) ? 0 : id - base;
	radix_tree_iter_init(&iter, id);
	slot = idr_get_free(&idr->idr_rt, &iter, gfp, max - base);
	if (IS_ERR(slot))
		return (int)PTR_ERR(slot);

	*nextid = (u32)(iter.index + base);
	/* The slot was free, so the node counts it now even for NULL; only
	 * then is it marked allocated. */
	radix_tree_iter_replace(&idr->idr_rt, &iter, slot, ptr);
	radix_tree_iter_tag_clear(&idr->idr_rt, &iter, IDR_FREE);

	return 0;
}
EXPORT_SYMBOL_GPL(idr_alloc_u32);

/* The lowest free ID in [start, end - 1] (end <= 0: up to INT_MAX), mapped
 * to ptr.  Returns the ID or -EINVAL, -ENOSPC, -ENOMEM. */
int idr_alloc(struct idr *idr, void *ptr, int start, int end, gfp_t gfp)
{
	u32 id = (u32)start;
	int ret;

	if (WARN_ON_ONCE(start < 0))
		return -EINVAL;

	ret = idr_alloc_u32(idr, ptr, &id, end > 0 ? end - 1 : INT_MAX, gfp);
	if (ret)
		return ret;

	return (int)id;
}
EXPORT_SYMBOL_GPL(idr_alloc);

/* Like idr_alloc, but searching from where the last cyclic allocation
 * ended, and wrapping once to start. */
int idr_alloc_cyclic(struct idr *idr, void *ptr, int start, int end, gfp_t gfp)
{
	u32 id = idr->idr_next;
	int err, max = end > 0 ? end - 1 : INT_MAX;

	if (WARN_ON_ONCE(start < 0))
		return -EINVAL;
	if ((int)id < start)
		id = (u32)start;

	err = idr_alloc_u32(idr, ptr, &id, max, gfp);
	if (err == -ENOSPC && (int)id > start) {
		id = (u32)start;
		err = idr_alloc_u32(idr, ptr, &id, max, gfp);
	}
	if (err)
		return err;

	idr->idr_next = id + 1;
	return (int)id;
}
EXPORT_SYMBOL(idr_alloc_cyclic);

/* The pointer of id, or NULL.  Safe under rcu_read_lock. */
void *idr_find(const struct idr *idr, unsigned long id)
{
	/* An ID below the base wraps to an index far beyond the tree. */
	return radix_tree_lookup(&idr->idr_rt, id - idr->idr_base);
}
EXPORT_SYMBOL_GPL(idr_find);

/* Frees id and returns what it held (NULL also for an ID that held NULL). */
void *idr_remove(struct idr *idr, unsigned long id)
{
	return radix_tree_delete_item(&idr->idr_rt, id - idr->idr_base, NULL);
}
EXPORT_SYMBOL_GPL(idr_remove);

/* Stores ptr for an allocated id and returns the old pointer; an error
 * pointer for -EINVAL (ptr is an internal entry) or -ENOENT (id free). */
void *idr_replace(struct idr *idr, void *ptr, unsigned long id)
{
	struct radix_tree_node *node;
	void **slot = NULL;
	void *entry;

	if (WARN_ON_ONCE(radix_tree_is_internal_node(ptr)))
		return ERR_PTR(-EINVAL);
	id -= idr->idr_base;

	entry = __radix_tree_lookup(&idr->idr_rt, id, &node, &slot);
	if (!slot || radix_tree_tag_get(&idr->idr_rt, id, IDR_FREE))
		return ERR_PTR(-ENOENT);

	__radix_tree_replace(&idr->idr_rt, node, slot, ptr, NULL);

	return entry;
}
EXPORT_SYMBOL(idr_replace);

/* Calls fn(id, pointer, data) for every ID holding a non-NULL pointer, in
 * ID order; stops at the first nonzero result and returns it. */
int idr_for_each(const struct idr *idr, int (*fn)(int id, void *p, void *data), void *data)
{
	struct radix_tree_iter iter;
	void **slot;
	unsigned long base = idr->idr_base;

	radix_tree_for_each_slot(slot, &idr->idr_rt, &iter, 0) {
		unsigned long id = iter.index + base;
		void *entry = rcu_dereference_raw(*slot);
		int ret;

		/* A concurrent writer moved the entry: read it again. */
		if (radix_tree_deref_retry(entry)) {
			slot = radix_tree_iter_retry(&iter);
			continue;
		}
		if (WARN_ON_ONCE(id > INT_MAX))
			break;
		ret = fn((int)id, entry, data);
		if (ret)
			return ret;
	}

	return 0;
}
EXPORT_SYMBOL(idr_for_each);

/* The first non-NULL pointer at or above *nextid, whose ID goes to
 * *nextid; NULL when there is none.  Safe under rcu_read_lock. */
void *idr_get_next_ul(struct idr *idr, unsigned long *nextid)
{
	struct radix_tree_iter iter;
	void **slot;
	void *entry = NULL;
	unsigned long base = idr->idr_base;
	unsigned long id = *nextid;

	id = (id < base) ? 0 : id - base;
	radix_tree_for_each_slot(slot, &idr->idr_rt, &iter, id) {
		entry = rcu_dereference_raw(*slot);
		if (!entry)
			continue;
		if (!radix_tree_is_internal_node(entry))
			break;
		/* Moved under us (shrinking or a new node): read again. */
		slot = radix_tree_iter_retry(&iter);
	}
	if (!slot)
		return NULL;

	*nextid = iter.index + base;
	return entry;
}
EXPORT_SYMBOL(idr_get_next_ul);

void *idr_get_next(struct idr *idr, int *nextid)
{
	unsigned long id = (unsigned long)(long)*nextid;
	void *entry;

	if (*nextid < 0)
		return NULL;
	entry = idr_get_next_ul(idr, &id);
	if (!entry)
		return NULL;
	if (WARN_ON_ONCE(id > INT_MAX))
		return NULL;
	*nextid = (int)id;
	return entry;
}
EXPORT_SYMBOL(idr_get_next);

/* --- IDA --- */

static inline bool ida_test_bit(const unsigned long *map, unsigned int bit)
{
	return (map[bit / BITS_PER_LONG] >> (bit % BITS_PER_LONG)) & 1;
}

static inline void ida_set_bit(unsigned long *map, unsigned int bit)
{
	map[bit / BITS_PER_LONG] |= 1UL << (bit % BITS_PER_LONG);
}

static inline void ida_clear_bit(unsigned long *map, unsigned int bit)
{
	map[bit / BITS_PER_LONG] &= ~(1UL << (bit % BITS_PER_LONG));
}

/* The first clear bit at or after bit in a map of nbits, or nbits. */
static unsigned int ida_find_next_zero_bit(const unsigned long *map, unsigned int nbits,
					   unsigned int bit)
{
	while (bit < nbits) {
		unsigned long word = ~map[bit / BITS_PER_LONG] >> (bit % BITS_PER_LONG);

		if (word)
			return min(nbits, bit + (unsigned int)__builtin_ctzl(word));
		bit = (bit | (BITS_PER_LONG - 1)) + 1;
	}
	return nbits;
}

static bool ida_bitmap_empty(const struct ida_bitmap *bitmap)
{
	for (unsigned int i = 0; i < IDA_BITMAP_LONGS; i++)
		if (bitmap->bitmap[i])
			return false;
	return true;
}

static bool ida_bitmap_full(const struct ida_bitmap *bitmap)
{
	for (unsigned int i = 0; i < IDA_BITMAP_LONGS; i++)
		if (~bitmap->bitmap[i])
			return false;
	return true;
}

/* Allocates the lowest free ID at or above start, under the IDA's lock.
 * Returns 0 with the ID in *id, -ENOSPC, or -EAGAIN when a node or the
 * spare bitmap is missing (the caller refills and tries again). */
static int ida_get_new_above(struct ida *ida, unsigned int start, int *id)
{
	struct radix_tree_root *root = &ida->ida_rt;
	void **slot;
	struct radix_tree_iter iter;
	struct ida_bitmap *bitmap;
	unsigned long index;
	unsigned int bit, ebit;
	unsigned long new_id;

	index = start / IDA_BITMAP_BITS;
	bit = start % IDA_BITMAP_BITS;
	ebit = bit + RADIX_TREE_EXCEPTIONAL_SHIFT;

	slot = radix_tree_iter_init(&iter, index);
	for (;;) {
		if (slot)
			slot = radix_tree_next_slot(slot, &iter, RADIX_TREE_ITER_TAGGED | IDR_FREE);
		if (!slot) {
			/* Under the IDA's lock: never sleep for a node. */
			slot = idr_get_free(root, &iter, GFP_NOWAIT, IDA_MAX);
			if (IS_ERR(slot)) {
				if (PTR_ERR(slot) == -ENOMEM)
					return -EAGAIN;
				return (int)PTR_ERR(slot);
			}
		}
		if (iter.index > index) {
			bit = 0;
			ebit = RADIX_TREE_EXCEPTIONAL_SHIFT;
		}
		new_id = iter.index * IDA_BITMAP_BITS;
		bitmap = (struct ida_bitmap *)rcu_dereference_raw(*slot);
		if (radix_tree_exception(bitmap)) {
			unsigned long tmp = (unsigned long)bitmap;

			ebit = ida_find_next_zero_bit(&tmp, BITS_PER_LONG, ebit);
			if (ebit < BITS_PER_LONG) {
				tmp |= 1UL << ebit;
				rcu_assign_pointer(*slot, (void *)tmp);
				*id = (int)(new_id + ebit - RADIX_TREE_EXCEPTIONAL_SHIFT);
				return 0;
			}
			/* The inline word is full: move the block to a bitmap. */
			bitmap = xchg(this_cpu_ptr(&ida_bitmap), (struct ida_bitmap *)NULL);
			if (!bitmap)
				return -EAGAIN;
			bitmap->bitmap[0] = tmp >> RADIX_TREE_EXCEPTIONAL_SHIFT;
			rcu_assign_pointer(*slot, (void *)bitmap);
			/* The slot no longer holds an exceptional entry. */
			if (iter.node)
				iter.node->exceptional--;
		}

		if (bitmap) {
			bit = ida_find_next_zero_bit(bitmap->bitmap, IDA_BITMAP_BITS, bit);
			new_id += bit;
			if (new_id > INT_MAX)
				return -ENOSPC;
			if (bit == IDA_BITMAP_BITS)
				continue;

			ida_set_bit(bitmap->bitmap, bit);
			if (ida_bitmap_full(bitmap))
				radix_tree_iter_tag_clear(root, &iter, IDR_FREE);
		} else {
			new_id += bit;
			if (new_id > INT_MAX)
				return -ENOSPC;
			if (ebit < BITS_PER_LONG) {
				void *entry =
					(void *)((1UL << ebit) | RADIX_TREE_EXCEPTIONAL_ENTRY);

				radix_tree_iter_replace(root, &iter, slot, entry);
				*id = (int)new_id;
				return 0;
			}
			bitmap = xchg(this_cpu_ptr(&ida_bitmap), (struct ida_bitmap *)NULL);
			if (!bitmap)
				return -EAGAIN;
			ida_set_bit(bitmap->bitmap, bit);
			radix_tree_iter_replace(root, &iter, slot, (void *)bitmap);
		}

		*id = (int)new_id;
		return 0;
	}
}

/* Releases id under the IDA's lock; warns when it is not allocated. */
static void ida_remove(struct ida *ida, int id)
{
	unsigned long index = (unsigned int)id / IDA_BITMAP_BITS;
	unsigned int offset = (unsigned int)id % IDA_BITMAP_BITS;
	struct ida_bitmap *bitmap;
	unsigned long *btmp;
	struct radix_tree_iter iter;
	void **slot;

	radix_tree_iter_init(&iter, index);
	slot = radix_tree_next_chunk(&ida->ida_rt, &iter, RADIX_TREE_ITER_CONTIG);
	if (!slot || iter.index != index)
		goto err;

	bitmap = (struct ida_bitmap *)rcu_dereference_raw(*slot);
	if (radix_tree_exception(bitmap)) {
		btmp = (unsigned long *)slot;
		offset += RADIX_TREE_EXCEPTIONAL_SHIFT;
		if (offset >= BITS_PER_LONG)
			goto err;
	} else {
		btmp = bitmap->bitmap;
	}
	if (!ida_test_bit(btmp, offset))
		goto err;

	ida_clear_bit(btmp, offset);
	radix_tree_iter_tag_set(&ida->ida_rt, &iter, IDR_FREE);
	if (radix_tree_exception(bitmap)) {
		if (rcu_dereference_raw(*slot) == (void *)RADIX_TREE_EXCEPTIONAL_ENTRY)
			radix_tree_iter_delete(&ida->ida_rt, &iter, slot);
	} else if (ida_bitmap_empty(bitmap)) {
		kfree(bitmap);
		radix_tree_iter_delete(&ida->ida_rt, &iter, slot);
	}
	return;
err:
	WARN(1, "ida_free called for id=%d which is not allocated.\n", id);
}

/* The lowest free ID in [min, max] (a max above INT_MAX means INT_MAX).
 * Returns the ID, -ENOSPC or -ENOMEM.  May sleep when gfp allows. */
int ida_alloc_range(struct ida *ida, unsigned int min, unsigned int max, gfp_t gfp)
{
	int id = 0, ret;

	if ((int)min < 0)
		return -ENOSPC;
	if ((int)max < 0)
		max = INT_MAX;

again:
	spin_lock(&ida->ida_rt.xa_lock);
	ret = ida_get_new_above(ida, min, &id);
	if (!ret && (unsigned int)id > max) {
		ida_remove(ida, id);
		ret = -ENOSPC;
	}
	spin_unlock(&ida->ida_rt.xa_lock);

	if (unlikely(ret == -EAGAIN)) {
		if (!ida_pre_get(ida, gfp))
			return -ENOMEM;
		goto again;
	}

	return ret ? ret : id;
}
EXPORT_SYMBOL(ida_alloc_range);

/* Releases an ID; IDs negative as ints are ignored. */
void ida_free(struct ida *ida, unsigned int id)
{
	if ((int)id < 0)
		return;
	spin_lock(&ida->ida_rt.xa_lock);
	ida_remove(ida, (int)id);
	spin_unlock(&ida->ida_rt.xa_lock);
}
EXPORT_SYMBOL(ida_free);

/* Releases every ID and bitmap. */
void ida_destroy(struct ida *ida)
{
	struct radix_tree_iter iter;
	void **slot;

	spin_lock(&ida->ida_rt.xa_lock);
	radix_tree_for_each_slot(slot, &ida->ida_rt, &iter, 0) {
		void *entry = rcu_dereference_raw(*slot);

		if (!radix_tree_exception(entry))
			kfree(entry);
		radix_tree_iter_delete(&ida->ida_rt, &iter, slot);
	}
	spin_unlock(&ida->ida_rt.xa_lock);
}
EXPORT_SYMBOL(ida_destroy);

} /* extern "C" */
