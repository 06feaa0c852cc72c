/* Lists of resources for bus code: each entry points at a resource (its
 * own embedded one unless the creator passed another) with an offset, and
 * may carry private bytes after it. */
#ifndef _TAREL_RESOURCE_EXT_H
#define _TAREL_RESOURCE_EXT_H

#include <tarel/ioport.h>
#include <tarel/list.h>
#include <tarel/slab.h>
#include <tarel/types.h>

struct resource_entry {
	struct list_head node;
	struct resource *res;
	resource_size_t offset;
	struct resource __res;
};

extern "C" {
/* A zeroed entry with extra_size private bytes after it; res, or the
 * embedded one when res is NULL.  NULL when no memory. */
struct resource_entry *resource_list_create_entry(struct resource *res, size_t extra_size);
/* Unlinks and frees every entry of the list. */
void resource_list_free(struct list_head *head);
}

static inline void resource_list_add(struct resource_entry *entry, struct list_head *head)
{
	list_add(&entry->node, head);
}
static inline void resource_list_add_tail(struct resource_entry *entry, struct list_head *head)
{
	list_add_tail(&entry->node, head);
}
static inline void resource_list_del(struct resource_entry *entry)
{
	list_del(&entry->node);
}
static inline void resource_list_free_entry(struct resource_entry *entry)
{
	kfree(entry);
}
static inline void resource_list_destroy_entry(struct resource_entry *entry)
{
	resource_list_del(entry);
	resource_list_free_entry(entry);
}

#define resource_list_for_each_entry(entry, list) list_for_each_entry((entry), (list), node)
#define resource_list_for_each_entry_safe(entry, tmp, list)                      \
	list_for_each_entry_safe((entry), (tmp), (list), node)

#endif
