/* Working-set detection: whether a file page that faults back in was
 * evicted while still in use.
 *
 * Temporary: shadow entries and the eviction clock come with reclaim.
 * Until then no page is evicted, so no refault is of the working set and
 * no shadow node needs tracking. */

#include <tarel/swap.h>

extern "C" {

void *workingset_eviction(struct address_space *mapping, struct page *page)
{
	return nullptr;
}

bool workingset_refault(struct page *page, void *shadow)
{
	return false;
}

void workingset_activation(struct page *page)
{
}

void workingset_update_node(struct radix_tree_node *node)
{
}

} /* extern "C" */
