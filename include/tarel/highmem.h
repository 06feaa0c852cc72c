/* Mapping pages for access by the kernel.
 *
 * Every page lies in the direct mapping on this architecture, so a mapping
 * is only its direct-mapped address.  The atomic form keeps its contract
 * all the same: the task stays on its processor (migration disabled, but
 * preemption on, as the real-time configuration requires) and page faults
 * are disabled until the matching kunmap_atomic, so the holder must not
 * sleep in between.
 *
 * Temporary: until the user-access layer brings pagefault_disable, the
 * atomic mapping raises current->pagefault_disabled itself. */
#ifndef _TAREL_HIGHMEM_H
#define _TAREL_HIGHMEM_H

#include <asm/current.h>
#include <tarel/compiler.h>
#include <tarel/mm.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>

static inline void *kmap(struct page *page)
{
	return page_address(page);
}

static inline void kunmap(struct page *page)
{
}

static inline void *kmap_atomic(struct page *page)
{
	migrate_disable();
	current->pagefault_disabled++;
	barrier();
	return page_address(page);
}

static inline void kunmap_atomic(void *addr)
{
	barrier();
	current->pagefault_disabled--;
	migrate_enable();
}

#endif
