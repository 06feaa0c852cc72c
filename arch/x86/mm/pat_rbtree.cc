/* The interval tree of memory-type reservations of non-RAM ranges.
 *
 * Nodes are ordered by start address and augmented with the largest end
 * in each subtree, so that the lowest reservation overlapping a range is
 * found in one descent.  Overlapping reservations are allowed only when
 * they carry the same type; every caller holds memtype_lock. */
#include "pat_internal.h"

#include <asm/current.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/rbtree_augmented.h>
#include <tarel/sched.h>

static struct rb_root memtype_rbroot = RB_ROOT;

static inline struct memtype *memtype_of(struct rb_node *node)
{
	return node ? rb_entry(node, struct memtype, rb) : nullptr;
}

static bool is_node_overlap(const struct memtype *node, u64 start, u64 end)
{
	return node->end > start && node->start < end;
}

static u64 get_subtree_max_end(const struct rb_node *node)
{
	return node ? rb_entry(node, struct memtype, rb)->subtree_max_end : 0;
}

static u64 compute_subtree_max_end(struct memtype *data)
{
	u64 max_end = data->end;
	u64 child = get_subtree_max_end(data->rb.rb_right);

	if (child > max_end)
		max_end = child;
	child = get_subtree_max_end(data->rb.rb_left);
	if (child > max_end)
		max_end = child;
	return max_end;
}

RB_DECLARE_CALLBACKS(static, memtype_rb_augment_cb, struct memtype, rb, u64, subtree_max_end,
		     compute_subtree_max_end)

/* The reservation with the lowest start that overlaps [start, end).  A
 * left subtree that reaches beyond start holds an overlap or lies wholly
 * before end (it starts no later than this node), so the lowest match is
 * there whenever one exists there. */
static struct memtype *memtype_rb_lowest_match(struct rb_root *root, u64 start, u64 end)
{
	struct rb_node *node = root->rb_node;

	while (node) {
		struct memtype *data = memtype_of(node);

		if (get_subtree_max_end(node->rb_left) > start)
			node = node->rb_left;
		else if (is_node_overlap(data, start, end))
			return data;
		else if (start >= data->start)
			node = node->rb_right;
		else
			break;
	}
	return nullptr;
}

enum memtype_match {
	MEMTYPE_EXACT_MATCH,
	MEMTYPE_END_MATCH,
};

static struct memtype *memtype_rb_match(struct rb_root *root, u64 start, u64 end,
					enum memtype_match match_type)
{
	struct memtype *match = memtype_rb_lowest_match(root, start, end);

	while (match && match->start < end) {
		if (match_type == MEMTYPE_EXACT_MATCH && match->start == start && match->end == end)
			return match;
		if (match_type == MEMTYPE_END_MATCH && match->start < start && match->end == end)
			return match;
		match = memtype_of(rb_next(&match->rb));
	}
	return nullptr;
}

static int memtype_rb_check_conflict(struct rb_root *root, u64 start, u64 end,
				     enum page_cache_mode reqtype, enum page_cache_mode *newtype)
{
	struct memtype *match = memtype_rb_lowest_match(root, start, end);
	enum page_cache_mode found_type;

	if (!match)
		return 0;

	/* The first reservation met decides the type every other
	 * overlapping one must have. */
	found_type = match->type;
	if (found_type != reqtype && !newtype)
		goto failure;

	dprintk("Overlap at 0x%Lx-0x%Lx\n", match->start, match->end);

	for (match = memtype_of(rb_next(&match->rb)); match && match->start < end;
	     match = memtype_of(rb_next(&match->rb))) {
		if (is_node_overlap(match, start, end) && match->type != found_type)
			goto failure;
	}

	if (newtype)
		*newtype = found_type;
	return 0;

failure:
	pr_info("x86/PAT: %s:%d conflicting memory types %Lx-%Lx %s<->%s\n", current->comm, current->pid,
		start, end, cattr_name(found_type), cattr_name(match->type));
	return -EBUSY;
}

static void memtype_rb_insert(struct rb_root *root, struct memtype *newdata)
{
	struct rb_node **node = &root->rb_node;
	struct rb_node *parent = nullptr;

	while (*node) {
		struct memtype *data = memtype_of(*node);

		parent = *node;
		if (data->subtree_max_end < newdata->end)
			data->subtree_max_end = newdata->end;
		if (newdata->start <= data->start)
			node = &(*node)->rb_left;
		else
			node = &(*node)->rb_right;
	}

	newdata->subtree_max_end = newdata->end;
	rb_link_node(&newdata->rb, parent, node);
	rb_insert_augmented(&newdata->rb, root, &memtype_rb_augment_cb);
}

extern "C" {

int rbt_memtype_check_insert(struct memtype *new_node, enum page_cache_mode *ret_type)
{
	int err = memtype_rb_check_conflict(&memtype_rbroot, new_node->start, new_node->end, new_node->type,
					    ret_type);

	if (err)
		return err;
	if (ret_type)
		new_node->type = *ret_type;
	memtype_rb_insert(&memtype_rbroot, new_node);
	return 0;
}

struct memtype *rbt_memtype_erase(u64 start, u64 end)
{
	struct memtype *data = memtype_rb_match(&memtype_rbroot, start, end, MEMTYPE_EXACT_MATCH);

	if (data) {
		rb_erase_augmented(&data->rb, &memtype_rbroot, &memtype_rb_augment_cb);
		return data;
	}

	/* A partial unmap of a larger reservation releases its tail: the
	 * node keeps [s0, start) and is placed again. */
	data = memtype_rb_match(&memtype_rbroot, start, end, MEMTYPE_END_MATCH);
	if (!data)
		return (struct memtype *)ERR_PTR(-EINVAL);
	rb_erase_augmented(&data->rb, &memtype_rbroot, &memtype_rb_augment_cb);
	data->end = start;
	data->subtree_max_end = data->end;
	memtype_rb_insert(&memtype_rbroot, data);
	return nullptr;
}

struct memtype *rbt_memtype_lookup(u64 addr)
{
	return memtype_rb_lowest_match(&memtype_rbroot, addr, addr + PAGE_SIZE);
}

int rbt_memtype_copy_nth_element(struct memtype *out, loff_t pos)
{
	struct rb_node *node = rb_first(&memtype_rbroot);
	loff_t i;

	for (i = 1; node && i < pos; i++)
		node = rb_next(node);
	if (!node || pos < 1)
		return -1;
	*out = *memtype_of(node);
	return 0;
}

} /* extern "C" */
