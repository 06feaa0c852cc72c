/* The associative array.
 *
 * Readers (find, iterate) hold only rcu_read_lock and read every pointer
 * once.  An edit is built completely before anything visible changes;
 * apply then stores, separated by write barriers, the new leaf, the
 * parent slots, the back pointers and finally the pointers that publish
 * the change.  Everything an edit replaces is freed after a grace period.
 * The caller's lock serialises edits from preparation to application. */
#include <tarel/assoc_array_priv.h>
#include <tarel/bug.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/kernel.h>
#include <tarel/slab.h>
#include <tarel/string.h>

#include <asm/barrier.h>

static constexpr int round_up(int x, int a)
{
	return (x + a - 1) & ~(a - 1);
}

static constexpr int round_down(int x, int a)
{
	return x & ~(a - 1);
}

static void *meta_address(const struct assoc_array_ptr *x)
{
	return (void *)((unsigned long)x & ~3UL);
}

static size_t shortcut_size(int skip_to_level)
{
	int keylen = round_up(skip_to_level, ASSOC_ARRAY_KEY_CHUNK_SIZE) >> ASSOC_ARRAY_KEY_CHUNK_SHIFT;

	return sizeof(struct assoc_array_shortcut) + keylen * sizeof(unsigned long);
}

static struct assoc_array_node *new_node(void)
{
	return static_cast<struct assoc_array_node *>(kzalloc(sizeof(struct assoc_array_node), GFP_KERNEL));
}

static struct assoc_array_shortcut *new_shortcut(int keylen)
{
	return static_cast<struct assoc_array_shortcut *>(kzalloc(
		sizeof(struct assoc_array_shortcut) + keylen * sizeof(unsigned long), GFP_KERNEL));
}

/* The 4-bit slot of a chunk at level. */
static unsigned int chunk_slot(unsigned long chunk, int level)
{
	return (chunk >> (level & ASSOC_ARRAY_KEY_CHUNK_MASK)) & ASSOC_ARRAY_FAN_MASK;
}

/* Leaves of a node first, then its metadata: a split while a reader walks
 * cannot hide a leaf (some may be seen twice).  Climbing back through the
 * back pointers continues at the next slot of the parent, wherever a
 * concurrent edit has put it; the walk stops at stop. */
static int assoc_array_subtree_iterate(const struct assoc_array_ptr *root,
				       const struct assoc_array_ptr *stop,
				       int (*iterator)(const void *leaf, void *iterator_data),
				       void *iterator_data)
{
	const struct assoc_array_ptr *cursor = root, *ptr, *parent;
	const struct assoc_array_node *node;
	int slot, ret;

begin_node:
	if (assoc_array_ptr_is_shortcut(cursor))
		cursor = READ_ONCE(assoc_array_ptr_to_shortcut(cursor)->next_node);
	node = assoc_array_ptr_to_node(cursor);
	{
		unsigned long has_meta = 0;

		for (slot = 0; slot < ASSOC_ARRAY_FAN_OUT; slot++) {
			ptr = READ_ONCE(node->slots[slot]);
			has_meta |= (unsigned long)ptr;
			if (ptr && assoc_array_ptr_is_leaf(ptr)) {
				ret = iterator(assoc_array_ptr_to_leaf(ptr), iterator_data);
				if (ret)
					return ret;
			}
		}
		if (!(has_meta & 1))
			goto finished_node;
	}
	slot = 0;

continue_node:
	node = assoc_array_ptr_to_node(cursor);
	for (; slot < ASSOC_ARRAY_FAN_OUT; slot++) {
		ptr = READ_ONCE(node->slots[slot]);
		if (assoc_array_ptr_is_meta(ptr)) {
			cursor = ptr;
			goto begin_node;
		}
	}

finished_node:
	parent = READ_ONCE(node->back_pointer);
	slot = node->parent_slot;
	if (parent == stop)
		return 0;
	if (assoc_array_ptr_is_shortcut(parent)) {
		const struct assoc_array_shortcut *shortcut = assoc_array_ptr_to_shortcut(parent);

		parent = READ_ONCE(shortcut->back_pointer);
		slot = shortcut->parent_slot;
		if (parent == stop)
			return 0;
	}
	cursor = parent;
	slot++;
	goto continue_node;
}

extern "C" int assoc_array_iterate(const struct assoc_array *array,
				   int (*iterator)(const void *object, void *iterator_data),
				   void *iterator_data)
{
	struct assoc_array_ptr *root = READ_ONCE(array->root);

	if (!root)
		return 0;
	return assoc_array_subtree_iterate(root, nullptr, iterator, iterator_data);
}
EXPORT_SYMBOL(assoc_array_iterate);

enum assoc_array_walk_status {
	assoc_array_walk_tree_empty,
	assoc_array_walk_found_terminal_node,
	assoc_array_walk_found_wrong_shortcut,
};

struct assoc_array_walk_result {
	struct {
		struct assoc_array_node *node;
		int level;
		int slot;
	} terminal_node;
	struct {
		struct assoc_array_shortcut *shortcut;
		int level;
		int sc_level;
		unsigned long sc_segments;
		unsigned long dissimilarity;
	} wrong_shortcut;
};

/* Follows the index key down to the node where it ends: one that holds a
 * leaf or nothing in the key's slot, or a shortcut whose key differs. */
static enum assoc_array_walk_status assoc_array_walk(const struct assoc_array *array,
						     const struct assoc_array_ops *ops,
						     const void *index_key,
						     struct assoc_array_walk_result *result)
{
	struct assoc_array_ptr *cursor = READ_ONCE(array->root), *ptr;
	struct assoc_array_node *node;
	unsigned long segments;
	int level = 0, slot;

	if (!cursor)
		return assoc_array_walk_tree_empty;
	/* A shortcut at the root stands where a node of level 0 would: it
	 * hangs, as it were, from a level above. */
	if (assoc_array_ptr_is_shortcut(cursor)) {
		level = -ASSOC_ARRAY_LEVEL_STEP;
		ptr = cursor;
		goto follow_shortcut;
	}

jumped:
	segments = ops->get_key_chunk(index_key, level);
consider_node:
	node = assoc_array_ptr_to_node(cursor);
	slot = chunk_slot(segments, level);
	ptr = READ_ONCE(node->slots[slot]);
	if (!assoc_array_ptr_is_meta(ptr)) {
		result->terminal_node.node = node;
		result->terminal_node.level = level;
		result->terminal_node.slot = slot;
		return assoc_array_walk_found_terminal_node;
	}
	if (assoc_array_ptr_is_node(ptr)) {
		cursor = ptr;
		level += ASSOC_ARRAY_LEVEL_STEP;
		if ((level & ASSOC_ARRAY_KEY_CHUNK_MASK) != 0)
			goto consider_node;
		goto jumped;
	}

follow_shortcut:
	/* A shortcut: its key must match ours up to its end. */
	{
		struct assoc_array_shortcut *shortcut = assoc_array_ptr_to_shortcut(ptr);
		int sc_level = level + ASSOC_ARRAY_LEVEL_STEP, next_sc_level;

		BUG_ON(sc_level > shortcut->skip_to_level);
		do {
			if ((sc_level & ASSOC_ARRAY_KEY_CHUNK_MASK) == 0)
				segments = ops->get_key_chunk(index_key, sc_level);
			unsigned long sc_segments = shortcut->index_key[sc_level >> ASSOC_ARRAY_KEY_CHUNK_SHIFT];
			unsigned long dissimilarity = segments ^ sc_segments;

			/* The last chunk the shortcut covers is cut at its end. */
			if (round_down(sc_level, ASSOC_ARRAY_KEY_CHUNK_SIZE) + ASSOC_ARRAY_KEY_CHUNK_SIZE >
			    shortcut->skip_to_level) {
				/* Only the bits below the shortcut's end count. */
				int shift = shortcut->skip_to_level & ASSOC_ARRAY_KEY_CHUNK_MASK;

				dissimilarity &= ~(ULONG_MAX << shift);
				next_sc_level = shortcut->skip_to_level;
			} else {
				next_sc_level = round_down(sc_level + ASSOC_ARRAY_KEY_CHUNK_SIZE,
							   ASSOC_ARRAY_KEY_CHUNK_SIZE);
			}
			if (dissimilarity != 0) {
				result->wrong_shortcut.shortcut = shortcut;
				result->wrong_shortcut.level = level;
				result->wrong_shortcut.sc_level = sc_level;
				result->wrong_shortcut.sc_segments = sc_segments;
				result->wrong_shortcut.dissimilarity = dissimilarity;
				return assoc_array_walk_found_wrong_shortcut;
			}
			sc_level = next_sc_level;
		} while (sc_level < shortcut->skip_to_level);

		cursor = READ_ONCE(shortcut->next_node);
		bool same_chunk = level >= 0 && ((level ^ sc_level) & ~ASSOC_ARRAY_KEY_CHUNK_MASK) == 0;
		level = sc_level;
		if (same_chunk)
			goto consider_node;
		goto jumped;
	}
}

extern "C" void *assoc_array_find(const struct assoc_array *array, const struct assoc_array_ops *ops,
				  const void *index_key)
{
	struct assoc_array_walk_result result;

	if (assoc_array_walk(array, ops, index_key, &result) != assoc_array_walk_found_terminal_node)
		return nullptr;

	/* The object, if present, is one of the terminal node's leaves. */
	const struct assoc_array_node *node = result.terminal_node.node;
	for (int slot = 0; slot < ASSOC_ARRAY_FAN_OUT; slot++) {
		const struct assoc_array_ptr *ptr = READ_ONCE(node->slots[slot]);

		if (ptr && assoc_array_ptr_is_leaf(ptr)) {
			void *leaf = assoc_array_ptr_to_leaf(ptr);

			if (ops->compare_object(leaf, index_key))
				return leaf;
		}
	}
	return nullptr;
}
EXPORT_SYMBOL(assoc_array_find);

/* Frees a subtree without recursion, checking every back pointer and
 * parent slot on the way; leaves go to ops->free_object when ops is
 * given.  No reader may be in the subtree. */
static void assoc_array_destroy_subtree(struct assoc_array_ptr *root,
					const struct assoc_array_ops *ops)
{
	struct assoc_array_ptr *cursor = root, *parent = nullptr;
	struct assoc_array_node *node;
	int slot = -1;

	if (!cursor)
		return;

move_to_meta:
	if (assoc_array_ptr_is_shortcut(cursor)) {
		struct assoc_array_shortcut *shortcut = assoc_array_ptr_to_shortcut(cursor);

		BUG_ON(shortcut->back_pointer != parent);
		BUG_ON(slot != -1 && shortcut->parent_slot != slot);
		parent = cursor;
		cursor = shortcut->next_node;
		slot = -1;
		if (!cursor) /* a copy cut short before its node */
			goto climb;
		BUG_ON(!assoc_array_ptr_is_node(cursor));
	}
	node = assoc_array_ptr_to_node(cursor);
	BUG_ON(node->back_pointer != parent);
	BUG_ON(slot != -1 && node->parent_slot != slot);
	slot = 0;

continue_node:
	for (; slot < ASSOC_ARRAY_FAN_OUT; slot++) {
		struct assoc_array_ptr *ptr = node->slots[slot];

		if (!ptr)
			continue;
		if (assoc_array_ptr_is_meta(ptr)) {
			parent = cursor;
			cursor = ptr;
			goto move_to_meta;
		}
		if (ops)
			ops->free_object(assoc_array_ptr_to_leaf(ptr));
	}

	parent = node->back_pointer;
	slot = node->parent_slot;
	kfree(node);
	if (!parent)
		return;
	if (assoc_array_ptr_is_shortcut(parent)) {
climb:
		/* Free the shortcut on the way up. */
		struct assoc_array_shortcut *shortcut = assoc_array_ptr_to_shortcut(parent);

		BUG_ON(cursor && shortcut->next_node != cursor);
		parent = shortcut->back_pointer;
		slot = shortcut->parent_slot;
		kfree(shortcut);
		if (!parent)
			return;
		BUG_ON(!assoc_array_ptr_is_node(parent));
	}
	cursor = parent;
	node = assoc_array_ptr_to_node(cursor);
	slot++;
	goto continue_node;
}

extern "C" void assoc_array_destroy(struct assoc_array *array, const struct assoc_array_ops *ops)
{
	assoc_array_destroy_subtree(array->root, ops);
	array->root = nullptr;
	array->nr_leaves_on_tree = 0;
}
EXPORT_SYMBOL(assoc_array_destroy);

/* The pointer that leads to node from above: the root, a parent slot or
 * a shortcut's next_node. */
static struct assoc_array_ptr **link_to(struct assoc_array *array, struct assoc_array_ptr *back,
					int parent_slot)
{
	if (!back)
		return &array->root;
	if (assoc_array_ptr_is_node(back))
		return &assoc_array_ptr_to_node(back)->slots[parent_slot];
	BUG_ON(!assoc_array_ptr_is_shortcut(back));
	return &assoc_array_ptr_to_shortcut(back)->next_node;
}

static bool assoc_array_insert_in_empty_tree(struct assoc_array_edit *edit)
{
	struct assoc_array_node *new_n0 = new_node();

	if (!new_n0)
		return false;
	edit->new_meta[0] = assoc_array_node_to_ptr(new_n0);
	edit->leaf_p = &new_n0->slots[0];
	edit->adjust_count_on = new_n0;
	edit->set[0].ptr = &edit->array->root;
	edit->set[0].to = assoc_array_node_to_ptr(new_n0);
	return true;
}

/* Splits a full node: new_n0 takes its place with the metadata and the
 * leaves that do not cluster, new_n1 under it takes the cluster (the first
 * slot value that two of the 17 cached slots share). */
static void split_node(struct assoc_array_edit *edit, struct assoc_array_node *node,
		       struct assoc_array_node *new_n0, struct assoc_array_node *new_n1)
{
	int i, j, slot = 0, free_slot, next_slot;

	new_n0->nr_leaves_on_branch = node->nr_leaves_on_branch;
	new_n1->nr_leaves_on_branch = 0;

	for (i = 0; i < ASSOC_ARRAY_FAN_OUT; i++) {
		slot = edit->segment_cache[i];
		if (slot != 0xff)
			for (j = i + 1; j < ASSOC_ARRAY_FAN_OUT + 1; j++)
				if (edit->segment_cache[j] == slot)
					goto found_cluster;
	}
found_cluster:
	BUG_ON(i >= ASSOC_ARRAY_FAN_OUT);
	BUG_ON(slot >= ASSOC_ARRAY_FAN_OUT);
	new_n1->parent_slot = slot;

	/* Metadata pointers keep their slots. */
	for (i = 0; i < ASSOC_ARRAY_FAN_OUT; i++)
		new_n0->slots[i] = assoc_array_ptr_is_meta(node->slots[i]) ? node->slots[i] : nullptr;
	BUG_ON(new_n0->slots[slot]);
	new_n0->slots[slot] = assoc_array_node_to_ptr(new_n1);

	free_slot = -1;
	next_slot = 0;
	for (i = 0; i < ASSOC_ARRAY_FAN_OUT; i++) {
		if (assoc_array_ptr_is_meta(node->slots[i]))
			continue;
		if (edit->segment_cache[i] == slot) {
			new_n1->slots[next_slot++] = node->slots[i];
			new_n1->nr_leaves_on_branch++;
		} else {
			do
				free_slot++;
			while (new_n0->slots[free_slot]);
			new_n0->slots[free_slot] = node->slots[i];
		}
	}
	if (edit->segment_cache[ASSOC_ARRAY_FAN_OUT] == slot) {
		edit->leaf_p = &new_n1->slots[next_slot++];
		edit->adjust_count_on = new_n1;
	} else {
		do
			free_slot++;
		while (new_n0->slots[free_slot]);
		edit->leaf_p = &new_n0->slots[free_slot];
		edit->adjust_count_on = new_n0;
	}
	BUG_ON(next_slot <= 1);

	/* The old node's children hang from the replacement. */
	edit->set_backpointers_to = assoc_array_node_to_ptr(new_n0);
	for (i = 0; i < ASSOC_ARRAY_FAN_OUT; i++) {
		struct assoc_array_ptr *ptr = node->slots[i];

		if (!assoc_array_ptr_is_meta(ptr))
			continue;
		if (assoc_array_ptr_is_shortcut(ptr))
			edit->set_backpointers[i] = &assoc_array_ptr_to_shortcut(ptr)->back_pointer;
		else
			edit->set_backpointers[i] = &assoc_array_ptr_to_node(ptr)->back_pointer;
	}
	edit->set[0].ptr = link_to(edit->array, node->back_pointer, node->parent_slot);
	edit->excised_meta[0] = assoc_array_node_to_ptr(node);
}

static bool assoc_array_insert_into_terminal_node(struct assoc_array_edit *edit,
						  const struct assoc_array_ops *ops,
						  const void *index_key,
						  struct assoc_array_walk_result *result)
{
	struct assoc_array_node *node = result->terminal_node.node, *new_n0, *new_n1;
	int level = result->terminal_node.level;
	int i, free_slot = -1;
	bool has_meta = false;

	edit->segment_cache[ASSOC_ARRAY_FAN_OUT] = result->terminal_node.slot;

	/* A stored object with this key is replaced in place. */
	for (i = 0; i < ASSOC_ARRAY_FAN_OUT; i++) {
		struct assoc_array_ptr *ptr = node->slots[i];

		if (!ptr) {
			free_slot = i;
			continue;
		}
		if (assoc_array_ptr_is_leaf(ptr) &&
		    ops->compare_object(assoc_array_ptr_to_leaf(ptr), index_key)) {
			edit->leaf_p = &node->slots[i];
			edit->dead_leaf = node->slots[i];
			return true;
		}
	}
	if (free_slot >= 0) {
		edit->leaf_p = &node->slots[free_slot];
		edit->adjust_count_on = node;
		return true;
	}

	/* Full: a replacement node and a cluster node. */
	new_n0 = new_node();
	if (!new_n0)
		return false;
	edit->new_meta[0] = assoc_array_node_to_ptr(new_n0);
	new_n1 = new_node();
	if (!new_n1)
		return false;
	edit->new_meta[1] = assoc_array_node_to_ptr(new_n1);

	for (i = 0; i < ASSOC_ARRAY_FAN_OUT; i++) {
		struct assoc_array_ptr *ptr = node->slots[i];

		if (assoc_array_ptr_is_meta(ptr)) {
			edit->segment_cache[i] = 0xff;
			has_meta = true;
			continue;
		}
		edit->segment_cache[i] =
			chunk_slot(ops->get_object_key_chunk(assoc_array_ptr_to_leaf(ptr), level), level);
	}

	if (!has_meta) {
		unsigned int dissimilarity = 0, base_seg = edit->segment_cache[0];

		for (i = 1; i < ASSOC_ARRAY_FAN_OUT; i++)
			dissimilarity |= edit->segment_cache[i] ^ base_seg;
		if (dissimilarity == 0 && edit->segment_cache[ASSOC_ARRAY_FAN_OUT] == base_seg)
			goto all_leaves_cluster_together;
	}

	edit->set[0].to = assoc_array_node_to_ptr(new_n0);
	new_n0->back_pointer = node->back_pointer;
	new_n0->parent_slot = node->parent_slot;
	new_n1->back_pointer = assoc_array_node_to_ptr(new_n0);
	split_node(edit, node, new_n0, new_n1);
	return true;

all_leaves_cluster_together: {
	/* All sixteen old keys and the new one share this node's slot: a
	 * shortcut skips to where they first differ, and the node is split
	 * there. */
	int diff = INT_MAX;

	for (i = 0; i < ASSOC_ARRAY_FAN_OUT; i++) {
		int x = ops->diff_objects(assoc_array_ptr_to_leaf(node->slots[i]), index_key);

		if (x < diff) {
			BUG_ON(x < 0);
			diff = x;
		}
	}
	BUG_ON(diff == INT_MAX);
	BUG_ON(diff < level + ASSOC_ARRAY_LEVEL_STEP);

	int keylen = round_up(diff, ASSOC_ARRAY_KEY_CHUNK_SIZE) >> ASSOC_ARRAY_KEY_CHUNK_SHIFT;
	struct assoc_array_shortcut *new_s0 = new_shortcut(keylen);
	if (!new_s0)
		return false;
	edit->new_meta[2] = assoc_array_shortcut_to_ptr(new_s0);
	edit->set[0].to = assoc_array_shortcut_to_ptr(new_s0);
	new_s0->back_pointer = node->back_pointer;
	new_s0->parent_slot = node->parent_slot;
	new_s0->next_node = assoc_array_node_to_ptr(new_n0);
	new_n0->back_pointer = assoc_array_shortcut_to_ptr(new_s0);
	new_n0->parent_slot = 0;
	new_n1->back_pointer = assoc_array_node_to_ptr(new_n0);

	level = diff & ~ASSOC_ARRAY_LEVEL_STEP_MASK;
	new_s0->skip_to_level = level;
	BUG_ON(level <= 0);
	for (i = 0; i < keylen; i++)
		new_s0->index_key[i] = ops->get_key_chunk(index_key, i * ASSOC_ARRAY_KEY_CHUNK_SIZE);
	if (level & ASSOC_ARRAY_KEY_CHUNK_MASK)
		new_s0->index_key[keylen - 1] &= ~(ULONG_MAX << (level & ASSOC_ARRAY_KEY_CHUNK_MASK));

	/* The slots at the new level. */
	for (i = 0; i < ASSOC_ARRAY_FAN_OUT; i++)
		edit->segment_cache[i] = chunk_slot(
			ops->get_object_key_chunk(assoc_array_ptr_to_leaf(node->slots[i]), level), level);
	edit->segment_cache[ASSOC_ARRAY_FAN_OUT] = chunk_slot(ops->get_key_chunk(index_key, level), level);
	split_node(edit, node, new_n0, new_n1);
	return true;
}
}

/* The new key leaves a shortcut part-way: a node goes in at the first
 * differing level, with what is left of the old shortcut before and after
 * it. */
static bool assoc_array_insert_mid_shortcut(struct assoc_array_edit *edit,
					    const struct assoc_array_ops *ops,
					    struct assoc_array_walk_result *result)
{
	struct assoc_array_shortcut *shortcut = result->wrong_shortcut.shortcut;
	int level = result->wrong_shortcut.level;
	int sc_level = result->wrong_shortcut.sc_level;
	unsigned long sc_segments = result->wrong_shortcut.sc_segments;
	unsigned long dissimilarity = result->wrong_shortcut.dissimilarity;
	struct assoc_array_node *side = assoc_array_ptr_to_node(shortcut->next_node);

	int diff = __builtin_ctzl(dissimilarity);
	diff &= ~ASSOC_ARRAY_LEVEL_STEP_MASK;
	diff += sc_level & ~ASSOC_ARRAY_KEY_CHUNK_MASK;

	/* A shortcut under a shortcut cannot happen. */
	BUG_ON(shortcut->back_pointer && !assoc_array_ptr_is_node(shortcut->back_pointer));
	edit->set[0].ptr = link_to(edit->array, shortcut->back_pointer, shortcut->parent_slot);
	edit->excised_meta[0] = assoc_array_shortcut_to_ptr(shortcut);

	struct assoc_array_node *new_n0 = new_node();
	if (!new_n0)
		return false;
	edit->new_meta[0] = assoc_array_node_to_ptr(new_n0);
	edit->adjust_count_on = new_n0;
	new_n0->nr_leaves_on_branch = side->nr_leaves_on_branch;

	level += ASSOC_ARRAY_LEVEL_STEP;
	if (diff > level) {
		/* A leading shortcut over the part that still matches. */
		int keylen = round_up(diff, ASSOC_ARRAY_KEY_CHUNK_SIZE) >> ASSOC_ARRAY_KEY_CHUNK_SHIFT;
		struct assoc_array_shortcut *new_s0 = new_shortcut(keylen);

		if (!new_s0)
			return false;
		edit->new_meta[1] = assoc_array_shortcut_to_ptr(new_s0);
		edit->set[0].to = assoc_array_shortcut_to_ptr(new_s0);
		new_s0->back_pointer = shortcut->back_pointer;
		new_s0->parent_slot = shortcut->parent_slot;
		new_s0->next_node = assoc_array_node_to_ptr(new_n0);
		new_s0->skip_to_level = diff;
		new_n0->back_pointer = assoc_array_shortcut_to_ptr(new_s0);
		new_n0->parent_slot = 0;
		memcpy(new_s0->index_key, shortcut->index_key, keylen * sizeof(unsigned long));
		if (diff & ASSOC_ARRAY_KEY_CHUNK_MASK)
			new_s0->index_key[keylen - 1] &= ~(ULONG_MAX << (diff & ASSOC_ARRAY_KEY_CHUNK_MASK));
	} else {
		edit->set[0].to = assoc_array_node_to_ptr(new_n0);
		new_n0->back_pointer = shortcut->back_pointer;
		new_n0->parent_slot = shortcut->parent_slot;
	}

	/* The slot the old path takes in the new node. */
	int sc_slot = chunk_slot(sc_segments, diff);

	if (diff + ASSOC_ARRAY_LEVEL_STEP < shortcut->skip_to_level) {
		/* A trailing shortcut over the rest of the old one. */
		int keylen = round_up(shortcut->skip_to_level, ASSOC_ARRAY_KEY_CHUNK_SIZE) >>
			     ASSOC_ARRAY_KEY_CHUNK_SHIFT;
		struct assoc_array_shortcut *new_s1 = new_shortcut(keylen);

		if (!new_s1)
			return false;
		edit->new_meta[2] = assoc_array_shortcut_to_ptr(new_s1);
		new_s1->back_pointer = assoc_array_node_to_ptr(new_n0);
		new_s1->parent_slot = sc_slot;
		new_s1->next_node = shortcut->next_node;
		new_s1->skip_to_level = shortcut->skip_to_level;
		memcpy(new_s1->index_key, shortcut->index_key, keylen * sizeof(unsigned long));
		edit->set[1].ptr = &side->back_pointer;
		edit->set[1].to = assoc_array_shortcut_to_ptr(new_s1);
		new_n0->slots[sc_slot] = assoc_array_shortcut_to_ptr(new_s1);
	} else {
		/* The old target hangs straight from the new node. */
		new_n0->slots[sc_slot] = shortcut->next_node;
		edit->set_parent_slot[0].p = &side->parent_slot;
		edit->set_parent_slot[0].to = sc_slot;
		edit->set_backpointers[0] = &side->back_pointer;
		edit->set_backpointers_to = assoc_array_node_to_ptr(new_n0);
	}

	edit->leaf_p = &new_n0->slots[sc_slot == 0 ? 1 : 0];
	return true;
}

extern "C" {

/* May sleep.  The object must not be a metadata pointer. */
struct assoc_array_edit *assoc_array_insert(struct assoc_array *array,
					    const struct assoc_array_ops *ops,
					    const void *index_key, void *object)
{
	struct assoc_array_walk_result result;
	bool ok = false;

	BUG_ON(assoc_array_ptr_is_meta(static_cast<struct assoc_array_ptr *>(object)));

	struct assoc_array_edit *edit =
		static_cast<struct assoc_array_edit *>(kzalloc(sizeof(struct assoc_array_edit), GFP_KERNEL));
	if (!edit)
		return static_cast<struct assoc_array_edit *>(ERR_PTR(-ENOMEM));
	edit->array = array;
	edit->ops = ops;
	edit->leaf = assoc_array_leaf_to_ptr(object);
	edit->adjust_count_by = 1;

	switch (assoc_array_walk(array, ops, index_key, &result)) {
	case assoc_array_walk_tree_empty:
		ok = assoc_array_insert_in_empty_tree(edit);
		break;
	case assoc_array_walk_found_terminal_node:
		ok = assoc_array_insert_into_terminal_node(edit, ops, index_key, &result);
		break;
	case assoc_array_walk_found_wrong_shortcut:
		ok = assoc_array_insert_mid_shortcut(edit, ops, &result);
		break;
	}
	if (!ok) {
		assoc_array_cancel_edit(edit);
		return static_cast<struct assoc_array_edit *>(ERR_PTR(-ENOMEM));
	}
	return edit;
}
EXPORT_SYMBOL(assoc_array_insert);

void assoc_array_insert_set_object(struct assoc_array_edit *edit, void *object)
{
	BUG_ON(!object);
	edit->leaf = assoc_array_leaf_to_ptr(object);
}
EXPORT_SYMBOL(assoc_array_insert_set_object);

} /* extern "C" */

struct assoc_array_delete_collapse_context {
	struct assoc_array_node *node;
	const void *skip_leaf;
	int slot;
};

static int assoc_array_delete_collapse_iterator(const void *leaf, void *iterator_data)
{
	auto *collapse = static_cast<struct assoc_array_delete_collapse_context *>(iterator_data);

	if (leaf == collapse->skip_leaf)
		return 0;
	BUG_ON(collapse->slot >= ASSOC_ARRAY_FAN_OUT);
	collapse->node->slots[collapse->slot++] = assoc_array_leaf_to_ptr(leaf);
	return 0;
}

extern "C" {

/* NULL when the key is absent.  May sleep. */
struct assoc_array_edit *assoc_array_delete(struct assoc_array *array,
					    const struct assoc_array_ops *ops,
					    const void *index_key)
{
	struct assoc_array_walk_result result;
	struct assoc_array_node *node;
	int slot;

	struct assoc_array_edit *edit =
		static_cast<struct assoc_array_edit *>(kzalloc(sizeof(struct assoc_array_edit), GFP_KERNEL));
	if (!edit)
		return static_cast<struct assoc_array_edit *>(ERR_PTR(-ENOMEM));
	edit->array = array;
	edit->ops = ops;
	edit->adjust_count_by = -1;

	if (assoc_array_walk(array, ops, index_key, &result) != assoc_array_walk_found_terminal_node) {
		kfree(edit);
		return nullptr;
	}

	node = result.terminal_node.node;
	for (slot = 0; slot < ASSOC_ARRAY_FAN_OUT; slot++) {
		struct assoc_array_ptr *ptr = node->slots[slot];

		if (ptr && assoc_array_ptr_is_leaf(ptr) &&
		    ops->compare_object(assoc_array_ptr_to_leaf(ptr), index_key))
			break;
	}
	if (slot == ASSOC_ARRAY_FAN_OUT) {
		kfree(edit);
		return nullptr;
	}

	BUG_ON(array->nr_leaves_on_tree <= 0);
	edit->dead_leaf = node->slots[slot];
	edit->set[0].ptr = &node->slots[slot];
	edit->set[0].to = nullptr;
	edit->adjust_count_on = node;

	if (array->nr_leaves_on_tree == 1) {
		/* The last leaf: the whole tree goes. */
		edit->set[1].ptr = &array->root;
		edit->set[1].to = nullptr;
		edit->adjust_count_on = nullptr;
		edit->excised_subtree = array->root;
		return edit;
	}

	/* A branch of at most 17 leaves (16 once this one is gone) folds into
	 * one node, the highest such ancestor's branch if there is one. */
	if (node->nr_leaves_on_branch <= ASSOC_ARRAY_FAN_OUT + 1) {
		struct assoc_array_node *parent = node;
		bool has_meta = false;

		for (int i = 0; i < ASSOC_ARRAY_FAN_OUT; i++) {
			if (assoc_array_ptr_is_meta(node->slots[i])) {
				has_meta = true;
				break;
			}
		}
		for (;;) {
			struct assoc_array_ptr *ptr = parent->back_pointer;

			if (ptr && assoc_array_ptr_is_shortcut(ptr))
				ptr = assoc_array_ptr_to_shortcut(ptr)->back_pointer;
			if (!ptr)
				break;
			struct assoc_array_node *grandparent = assoc_array_ptr_to_node(ptr);
			if (grandparent->nr_leaves_on_branch > ASSOC_ARRAY_FAN_OUT + 1)
				break;
			parent = grandparent;
		}

		/* Nothing to gain without metadata here or an ancestor. */
		if (has_meta || parent != node) {
			node = parent;
			struct assoc_array_node *new_n0 = new_node();
			if (!new_n0) {
				kfree(edit);
				return static_cast<struct assoc_array_edit *>(ERR_PTR(-ENOMEM));
			}
			edit->new_meta[0] = assoc_array_node_to_ptr(new_n0);
			new_n0->back_pointer = node->back_pointer;
			new_n0->parent_slot = node->parent_slot;
			new_n0->nr_leaves_on_branch = node->nr_leaves_on_branch;
			edit->adjust_count_on = new_n0;

			struct assoc_array_delete_collapse_context collapse = {
				new_n0, assoc_array_ptr_to_leaf(edit->dead_leaf), 0
			};
			assoc_array_subtree_iterate(assoc_array_node_to_ptr(node), node->back_pointer,
						    assoc_array_delete_collapse_iterator, &collapse);
			BUG_ON((unsigned long)collapse.slot != new_n0->nr_leaves_on_branch - 1);

			edit->set[1].ptr = link_to(array, node->back_pointer, node->parent_slot);
			edit->set[1].to = assoc_array_node_to_ptr(new_n0);
			edit->excised_subtree = assoc_array_node_to_ptr(node);
		}
	}
	return edit;
}
EXPORT_SYMBOL(assoc_array_delete);

/* NULL when the array is empty already; the leaves are freed after the
 * grace period. */
struct assoc_array_edit *assoc_array_clear(struct assoc_array *array,
					   const struct assoc_array_ops *ops)
{
	if (!array->root)
		return nullptr;

	struct assoc_array_edit *edit =
		static_cast<struct assoc_array_edit *>(kzalloc(sizeof(struct assoc_array_edit), GFP_KERNEL));
	if (!edit)
		return static_cast<struct assoc_array_edit *>(ERR_PTR(-ENOMEM));
	edit->array = array;
	edit->ops = ops;
	edit->set[1].ptr = &array->root;
	edit->set[1].to = nullptr;
	edit->excised_subtree = array->root;
	edit->ops_for_excised_subtree = ops;
	return edit;
}
EXPORT_SYMBOL(assoc_array_clear);

} /* extern "C" */

static void assoc_array_rcu_cleanup(struct rcu_head *head)
{
	struct assoc_array_edit *edit = container_of(head, struct assoc_array_edit, rcu);

	if (edit->dead_leaf)
		edit->ops->free_object(assoc_array_ptr_to_leaf(edit->dead_leaf));
	for (struct assoc_array_ptr *meta : edit->excised_meta)
		if (meta)
			kfree(meta_address(meta));

	if (edit->excised_subtree) {
		struct assoc_array_ptr *root = edit->excised_subtree;

		BUG_ON(assoc_array_ptr_is_leaf(root));
		/* The destroy walk stops where the back pointer is NULL. */
		if (assoc_array_ptr_is_node(root))
			assoc_array_ptr_to_node(root)->back_pointer = nullptr;
		else
			assoc_array_ptr_to_shortcut(root)->back_pointer = nullptr;
		assoc_array_destroy_subtree(root, edit->ops_for_excised_subtree);
	}
	kfree(edit);
}

extern "C" {

/* Never allocates or fails. */
void assoc_array_apply_edit(struct assoc_array_edit *edit)
{
	smp_wmb();
	if (edit->leaf_p)
		WRITE_ONCE(*edit->leaf_p, edit->leaf);

	smp_wmb();
	for (auto &sp : edit->set_parent_slot)
		if (sp.p)
			*sp.p = sp.to;

	smp_wmb();
	for (struct assoc_array_ptr **bp : edit->set_backpointers)
		if (bp)
			WRITE_ONCE(*bp, edit->set_backpointers_to);

	smp_wmb();
	for (auto &s : edit->set)
		if (s.ptr)
			WRITE_ONCE(*s.ptr, s.to);

	if (edit->array->root == nullptr) {
		edit->array->nr_leaves_on_tree = 0;
	} else if (edit->adjust_count_on) {
		struct assoc_array_node *node = edit->adjust_count_on;

		for (;;) {
			node->nr_leaves_on_branch += edit->adjust_count_by;
			struct assoc_array_ptr *ptr = node->back_pointer;
			if (ptr && assoc_array_ptr_is_shortcut(ptr))
				ptr = assoc_array_ptr_to_shortcut(ptr)->back_pointer;
			if (!ptr)
				break;
			BUG_ON(!assoc_array_ptr_is_node(ptr));
			node = assoc_array_ptr_to_node(ptr);
		}
		edit->array->nr_leaves_on_tree += edit->adjust_count_by;
	}

	call_rcu(&edit->rcu, assoc_array_rcu_cleanup);
}
EXPORT_SYMBOL(assoc_array_apply_edit);

void assoc_array_cancel_edit(struct assoc_array_edit *edit)
{
	for (struct assoc_array_ptr *meta : edit->new_meta)
		if (meta)
			kfree(meta_address(meta));
	kfree(edit);
}
EXPORT_SYMBOL(assoc_array_cancel_edit);

/* Rebuilds the tree with only the objects iterator keeps (it takes its
 * own reference on each); the old tree, and the references it held, go
 * after a grace period.  On -ENOMEM the array is unchanged.  May sleep. */
int assoc_array_gc(struct assoc_array *array, const struct assoc_array_ops *ops,
		   bool (*iterator)(void *object, void *iterator_data), void *iterator_data)
{
	struct assoc_array_shortcut *shortcut, *new_s;
	struct assoc_array_node *node, *new_n;
	struct assoc_array_ptr *cursor, *ptr;
	struct assoc_array_ptr *new_root, *new_parent, **new_ptr_pp;
	int slot, nr_free, next_slot, i;
	bool retained;

	if (!array->root)
		return 0;

	struct assoc_array_edit *edit =
		static_cast<struct assoc_array_edit *>(kzalloc(sizeof(struct assoc_array_edit), GFP_KERNEL));
	if (!edit)
		return -ENOMEM;
	edit->array = array;
	edit->ops = ops;
	edit->ops_for_excised_subtree = ops;
	edit->set[0].ptr = &array->root;
	edit->excised_subtree = array->root;

	new_root = new_parent = nullptr;
	new_ptr_pp = &new_root;
	cursor = array->root;

descend:
	/* Shortcuts are copied whole. */
	if (assoc_array_ptr_is_shortcut(cursor)) {
		shortcut = assoc_array_ptr_to_shortcut(cursor);
		size_t size = shortcut_size(shortcut->skip_to_level);
		new_s = static_cast<struct assoc_array_shortcut *>(kmalloc(size, GFP_KERNEL));
		if (!new_s)
			goto enomem;
		memcpy(new_s, shortcut, size);
		new_s->next_node = nullptr; /* until its node is copied */
		new_s->back_pointer = new_parent;
		new_s->parent_slot = shortcut->parent_slot;
		*new_ptr_pp = new_parent = assoc_array_shortcut_to_ptr(new_s);
		new_ptr_pp = &new_s->next_node;
		cursor = shortcut->next_node;
	}

	/* A copy of the node with only the kept leaves. */
	node = assoc_array_ptr_to_node(cursor);
	new_n = new_node();
	if (!new_n)
		goto enomem;
	new_n->back_pointer = new_parent;
	new_n->parent_slot = node->parent_slot;
	*new_ptr_pp = new_parent = assoc_array_node_to_ptr(new_n);
	new_ptr_pp = nullptr;
	slot = 0;

continue_node:
	for (; slot < ASSOC_ARRAY_FAN_OUT; slot++) {
		ptr = node->slots[slot];
		if (!ptr)
			continue;
		if (assoc_array_ptr_is_leaf(ptr)) {
			if (iterator(assoc_array_ptr_to_leaf(ptr), iterator_data))
				new_n->slots[slot] = ptr;
			continue;
		}
		new_ptr_pp = &new_n->slots[slot];
		cursor = ptr;
		goto descend;
	}

retry_compress:
	/* Free slots and own leaves; then fold in the children that fit. */
	new_n->nr_leaves_on_branch = 0;
	nr_free = 0;
	for (slot = 0; slot < ASSOC_ARRAY_FAN_OUT; slot++) {
		ptr = new_n->slots[slot];
		if (!ptr)
			nr_free++;
		else if (assoc_array_ptr_is_leaf(ptr))
			new_n->nr_leaves_on_branch++;
	}

	retained = false;
	next_slot = 0;
	for (slot = 0; slot < ASSOC_ARRAY_FAN_OUT; slot++) {
		struct assoc_array_shortcut *s = nullptr;
		struct assoc_array_node *child;

		ptr = new_n->slots[slot];
		if (!ptr || assoc_array_ptr_is_leaf(ptr))
			continue;
		if (assoc_array_ptr_is_shortcut(ptr)) {
			s = assoc_array_ptr_to_shortcut(ptr);
			ptr = s->next_node;
		}
		child = assoc_array_ptr_to_node(ptr);
		new_n->nr_leaves_on_branch += child->nr_leaves_on_branch;

		/* A child behind a shortcut is never folded. */
		if (!s && child->nr_leaves_on_branch <= (unsigned long)nr_free + 1) {
			new_n->slots[slot] = nullptr;
			if (slot < next_slot)
				next_slot = slot;
			for (i = 0; i < ASSOC_ARRAY_FAN_OUT; i++) {
				struct assoc_array_ptr *p = child->slots[i];

				if (!p)
					continue;
				BUG_ON(assoc_array_ptr_is_meta(p));
				while (new_n->slots[next_slot])
					next_slot++;
				BUG_ON(next_slot >= ASSOC_ARRAY_FAN_OUT);
				new_n->slots[next_slot++] = p;
				nr_free--;
			}
			kfree(child);
		} else {
			retained = true;
		}
	}
	if (retained && new_n->nr_leaves_on_branch <= ASSOC_ARRAY_FAN_OUT)
		goto retry_compress;

	/* A node holding nothing but one shortcut gives way to it; a
	 * shortcut before the node is merged away as well. */
	if (nr_free == ASSOC_ARRAY_FAN_OUT - 1) {
		for (slot = 0; slot < ASSOC_ARRAY_FAN_OUT; slot++)
			if ((ptr = new_n->slots[slot]))
				break;
		if (assoc_array_ptr_is_shortcut(ptr)) {
			new_s = assoc_array_ptr_to_shortcut(ptr);
			new_parent = new_n->back_pointer;
			slot = new_n->parent_slot;
			kfree(new_n);
			if (new_parent && assoc_array_ptr_is_shortcut(new_parent)) {
				struct assoc_array_shortcut *s = assoc_array_ptr_to_shortcut(new_parent);

				new_parent = s->back_pointer;
				slot = s->parent_slot;
				kfree(s);
			}
			if (!new_parent) {
				new_s->back_pointer = nullptr;
				new_s->parent_slot = 0;
				new_root = ptr;
				goto gc_complete;
			}
			new_s->back_pointer = new_parent;
			new_s->parent_slot = slot;
			new_n = assoc_array_ptr_to_node(new_parent);
			new_n->slots[slot] = ptr;
			goto ascend_old_tree;
		}
	}

	/* A shortcut leading to a node of at most 16 leaves is removed: the
	 * node takes its place. */
	ptr = new_n->back_pointer;
	if (!ptr)
		goto gc_complete;
	if (assoc_array_ptr_is_shortcut(ptr)) {
		new_s = assoc_array_ptr_to_shortcut(ptr);
		new_parent = new_s->back_pointer;
		slot = new_s->parent_slot;
		if (new_n->nr_leaves_on_branch <= ASSOC_ARRAY_FAN_OUT) {
			new_n->back_pointer = new_parent;
			new_n->parent_slot = slot;
			kfree(new_s);
			if (!new_parent) {
				new_root = assoc_array_node_to_ptr(new_n);
				goto gc_complete;
			}
			assoc_array_ptr_to_node(new_parent)->slots[slot] = assoc_array_node_to_ptr(new_n);
		}
	} else {
		new_parent = ptr;
	}
	new_n = assoc_array_ptr_to_node(new_parent);

ascend_old_tree:
	ptr = node->back_pointer;
	if (assoc_array_ptr_is_shortcut(ptr)) {
		shortcut = assoc_array_ptr_to_shortcut(ptr);
		slot = shortcut->parent_slot;
		cursor = shortcut->back_pointer;
		if (!cursor)
			goto gc_complete;
	} else {
		slot = node->parent_slot;
		cursor = ptr;
	}
	BUG_ON(!cursor);
	node = assoc_array_ptr_to_node(cursor);
	slot++;
	goto continue_node;

gc_complete: {
	unsigned long nr = 0;

	if (new_root) {
		struct assoc_array_ptr *top = new_root;

		if (assoc_array_ptr_is_shortcut(top))
			top = assoc_array_ptr_to_shortcut(top)->next_node;
		nr = assoc_array_ptr_to_node(top)->nr_leaves_on_branch;
		if (!nr) {
			/* Nothing kept: the array becomes empty. */
			assoc_array_destroy_subtree(new_root, nullptr);
			new_root = nullptr;
		}
	}
	edit->set[0].to = new_root;
	assoc_array_apply_edit(edit);
	array->nr_leaves_on_tree = nr;
	return 0;
}

enomem:
	/* The copy goes with the references the iterator took. */
	assoc_array_destroy_subtree(new_root, edit->ops);
	kfree(edit);
	return -ENOMEM;
}
EXPORT_SYMBOL(assoc_array_gc);

} /* extern "C" */
