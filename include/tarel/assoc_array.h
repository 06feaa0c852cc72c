/* The associative array: objects under index keys of any length in a
 * 16-way radix tree read under RCU.  Changes are prepared off-line as an
 * edit script (all allocation happens then) and applied in one short
 * step that publishes them with single pointer stores; what an edit
 * removes is freed after a grace period.  The caller supplies the key
 * operations and holds its own lock from preparing an edit to applying
 * or cancelling it. */
#ifndef _TAREL_ASSOC_ARRAY_H
#define _TAREL_ASSOC_ARRAY_H

#include <tarel/types.h>

#define ASSOC_ARRAY_KEY_CHUNK_SIZE 64 /* bits in a key chunk */

/* A tagged pointer: bit 0 clear for a leaf (the caller's object), set for
 * metadata with bit 1 clear for a node and set for a shortcut. */
struct assoc_array_ptr;

struct assoc_array {
	struct assoc_array_ptr *root;
	unsigned long nr_leaves_on_tree;
};

struct assoc_array_ops {
	/* The 64-bit chunk of the index key that holds bit level. */
	unsigned long (*get_key_chunk)(const void *index_key, int level);
	/* The same for a stored object's key. */
	unsigned long (*get_object_key_chunk)(const void *object, int level);
	/* True when the object's key is the index key. */
	bool (*compare_object)(const void *object, const void *index_key);
	/* The first bit at which the keys differ; -1 when equal. */
	int (*diff_objects)(const void *object, const void *index_key);
	void (*free_object)(void *object);
};

struct assoc_array_edit;

static inline void assoc_array_init(struct assoc_array *array)
{
	array->root = nullptr;
	array->nr_leaves_on_tree = 0;
}

extern "C" {
int assoc_array_iterate(const struct assoc_array *array,
			int (*iterator)(const void *object, void *iterator_data), void *iterator_data);
void *assoc_array_find(const struct assoc_array *array, const struct assoc_array_ops *ops,
		       const void *index_key);
void assoc_array_destroy(struct assoc_array *array, const struct assoc_array_ops *ops);
struct assoc_array_edit *assoc_array_insert(struct assoc_array *array,
					    const struct assoc_array_ops *ops,
					    const void *index_key, void *object);
void assoc_array_insert_set_object(struct assoc_array_edit *edit, void *object);
struct assoc_array_edit *assoc_array_delete(struct assoc_array *array,
					    const struct assoc_array_ops *ops,
					    const void *index_key);
struct assoc_array_edit *assoc_array_clear(struct assoc_array *array,
					   const struct assoc_array_ops *ops);
void assoc_array_apply_edit(struct assoc_array_edit *edit);
void assoc_array_cancel_edit(struct assoc_array_edit *edit);
[[nodiscard]] int assoc_array_gc(struct assoc_array *array, const struct assoc_array_ops *ops,
				 bool (*iterator)(void *object, void *iterator_data),
				 void *iterator_data);
}

#endif
