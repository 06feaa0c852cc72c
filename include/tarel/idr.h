/* ID allocators on the radix tree.
 *
 * The IDR hands out small integer IDs and maps each to a pointer; the IDA
 * hands out IDs only.  Both run their radix tree in IDR mode: tag 0 (IDR_FREE)
 * of a slot, of every node and of the root says that a free ID lies there,
 * so the lowest free ID at or above a start is found by following set tag
 * bits down the tree.
 *
 * IDR users serialise allocation, removal and replacement with their own
 * lock (often after idr_preload); idr_find, idr_for_each and idr_get_next
 * may run under rcu_read_lock alone.  Every IDA operation takes the IDA's
 * own lock (ida_rt.xa_lock); they may sleep. */
#ifndef _TAREL_IDR_H
#define _TAREL_IDR_H

#include <tarel/gfp.h>
#include <tarel/radix-tree.h>

/* Tag 0 of a tree in IDR mode: a free ID below. */
#define IDR_FREE 0

struct idr {
	struct radix_tree_root idr_rt;
	unsigned int idr_base; /* the smallest ID: tree index = ID - base */
	unsigned int idr_next; /* where the next cyclic allocation starts */
};

#define IDR_INIT_BASE(name, base) { RADIX_TREE_INIT(name.idr_rt, IDR_RT_MARKER), (base), 0 }
#define IDR_INIT(name) IDR_INIT_BASE(name, 0)
#define DEFINE_IDR(name) struct idr name = IDR_INIT(name)

static inline void idr_init_base(struct idr *idr, int base)
{
	INIT_RADIX_TREE(&idr->idr_rt, IDR_RT_MARKER);
	idr->idr_base = (unsigned int)base;
	idr->idr_next = 0;
}

static inline void idr_init(struct idr *idr)
{
	idr_init_base(idr, 0);
}

/* The ID that the next idr_alloc_cyclic starts from. */
static inline unsigned int idr_get_cursor(const struct idr *idr)
{
	return READ_ONCE(idr->idr_next);
}

static inline void idr_set_cursor(struct idr *idr, unsigned int val)
{
	WRITE_ONCE(idr->idr_next, val);
}

static inline bool idr_is_empty(const struct idr *idr)
{
	return radix_tree_empty(&idr->idr_rt) && radix_tree_tagged(&idr->idr_rt, IDR_FREE);
}

/* --- IDA --- */

#define IDA_CHUNK_SIZE 128 /* bytes per bitmap */
#define IDA_BITMAP_LONGS (IDA_CHUNK_SIZE / sizeof(unsigned long))
#define IDA_BITMAP_BITS (IDA_BITMAP_LONGS * sizeof(unsigned long) * 8)

/* All IDs of one block of 1024 (tree index = ID / 1024). */
struct ida_bitmap {
	unsigned long bitmap[IDA_BITMAP_LONGS];
};

static_assert(IDA_BITMAP_BITS == 1024);

struct ida {
	struct radix_tree_root ida_rt;
};

#define IDA_INIT(name) { RADIX_TREE_INIT(name.ida_rt, IDA_RT_MARKER) }
#define DEFINE_IDA(name) struct ida name = IDA_INIT(name)

static inline void ida_init(struct ida *ida)
{
	INIT_RADIX_TREE(&ida->ida_rt, IDA_RT_MARKER);
}

static inline bool ida_is_empty(const struct ida *ida)
{
	return radix_tree_empty(&ida->ida_rt);
}

extern "C" {

[[nodiscard]] int idr_alloc_u32(struct idr *idr, void *ptr, u32 *nextid, unsigned long max,
				gfp_t gfp);
[[nodiscard]] int idr_alloc(struct idr *idr, void *ptr, int start, int end, gfp_t gfp);
[[nodiscard]] int idr_alloc_cyclic(struct idr *idr, void *ptr, int start, int end, gfp_t gfp);
void *idr_find(const struct idr *idr, unsigned long id);
void *idr_remove(struct idr *idr, unsigned long id);
void *idr_replace(struct idr *idr, void *ptr, unsigned long id);
int idr_for_each(const struct idr *idr, int (*fn)(int id, void *p, void *data), void *data);
void *idr_get_next_ul(struct idr *idr, unsigned long *nextid);
void *idr_get_next(struct idr *idr, int *nextid);
void idr_preload(gfp_t gfp_mask);
void idr_preload_end(void);
void idr_destroy(struct idr *idr);

[[nodiscard]] int ida_alloc_range(struct ida *ida, unsigned int min, unsigned int max,
				  gfp_t gfp);
void ida_free(struct ida *ida, unsigned int id);
void ida_destroy(struct ida *ida);
int ida_pre_get(struct ida *ida, gfp_t gfp);

} /* extern "C" */

/* The lowest free ID from 0 on. */
static inline int ida_alloc(struct ida *ida, gfp_t gfp)
{
	return ida_alloc_range(ida, 0, ~0u, gfp);
}

static inline int ida_alloc_min(struct ida *ida, unsigned int min, gfp_t gfp)
{
	return ida_alloc_range(ida, min, ~0u, gfp);
}

static inline int ida_alloc_max(struct ida *ida, unsigned int max, gfp_t gfp)
{
	return ida_alloc_range(ida, 0, max, gfp);
}

/* Every non-NULL entry in ID order; id is an int. */
#define idr_for_each_entry(idr, entry, id)                                       \
	for (id = 0; ((entry) = (__typeof__(entry))idr_get_next(idr, &(id))) != NULL; ++id)

#endif
