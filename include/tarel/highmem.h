/* Mapping a page to reach its bytes.
 *
 * Every page has a permanent address in the direct map, so nothing is
 * mapped: an "atomic" mapping only pins the task to its processor and
 * turns page faults off for the duration (a user access inside then ends
 * at a missing page instead of sleeping for it), undone in reverse order.
 * Preemption stays on, as this real-time configuration wants. */
#ifndef _TAREL_HIGHMEM_H
#define _TAREL_HIGHMEM_H

#include <tarel/mm.h>
#include <tarel/preempt.h>
#include <tarel/uaccess.h>

static inline void *kmap_atomic(struct page *page)
{
	migrate_disable();
	pagefault_disable();
	return page_address(page);
}

static inline void kunmap_atomic(void *addr)
{
	pagefault_enable();
	migrate_enable();
}

/* May sleep; the address stays valid until kunmap. */
static inline void *kmap(struct page *page)
{
	return page_address(page);
}

static inline void kunmap(struct page *page)
{
}

#endif
