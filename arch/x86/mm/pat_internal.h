/* Memory-type reservations: the record kept for ranges that are not RAM,
 * shared by the PAT code and its interval tree. */
#ifndef _ARCH_X86_MM_PAT_INTERNAL_H
#define _ARCH_X86_MM_PAT_INTERNAL_H

#include <asm/pgtable_types.h>
#include <tarel/printk.h>
#include <tarel/rbtree.h>
#include <tarel/types.h>

extern "C" int pat_debug_enable;

/* Messages that only "debugpat" turns on. */
#define dprintk(fmt, ...)                                                        \
	do {                                                                     \
		if (pat_debug_enable)                                            \
			pr_info("x86/PAT: " fmt, ##__VA_ARGS__);                 \
	} while (0)

/* One reservation of [start, end) (physical, end exclusive).  Nodes are
 * ordered by start, equal starts to the left; subtree_max_end is the
 * largest end in the subtree rooted here.  Overlapping nodes always carry
 * the same type. */
struct memtype {
	u64 start;
	u64 end;
	u64 subtree_max_end;
	enum page_cache_mode type;
	struct rb_node rb;
};

static inline const char *cattr_name(enum page_cache_mode pcm)
{
	switch (pcm) {
	case _PAGE_CACHE_MODE_UC:
		return "uncached";
	case _PAGE_CACHE_MODE_UC_MINUS:
		return "uncached-minus";
	case _PAGE_CACHE_MODE_WB:
		return "write-back";
	case _PAGE_CACHE_MODE_WC:
		return "write-combining";
	case _PAGE_CACHE_MODE_WT:
		return "write-through";
	case _PAGE_CACHE_MODE_WP:
		return "write-protected";
	default:
		return "broken";
	}
}

/* The tree functions; callers hold memtype_lock. */
extern "C" {
/* Insert new unless it clashes with a reservation of another type.  With
 * ret_type, a new node overlapping reservations of one type takes that
 * type, and *ret_type receives it; without, any other type is a clash.
 * 0 or -EBUSY (tree unchanged). */
[[nodiscard]] int rbt_memtype_check_insert(struct memtype *new_node, enum page_cache_mode *ret_type);
/* Remove the reservation [start, end), or shrink one [s0, end) with
 * s0 < start to [s0, start).  The removed node for the caller to free,
 * NULL after a shrink, or ERR_PTR(-EINVAL) when neither exists. */
struct memtype *rbt_memtype_erase(u64 start, u64 end);
/* The lowest reservation overlapping the page at addr, or NULL. */
struct memtype *rbt_memtype_lookup(u64 addr);
/* Copy the pos-th reservation in address order (1-based) into *out;
 * 0 when found, -1 when the tree holds fewer. */
int rbt_memtype_copy_nth_element(struct memtype *out, loff_t pos);
}

#endif
