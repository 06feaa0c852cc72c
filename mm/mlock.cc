/* Locking pages in memory.
 *
 * Temporary: the page side of mlock comes with the locking calls and
 * reclaim's unevictable list.  Until then no page is ever locked, so there
 * is nothing to mark or clear. */

#include <tarel/swap.h>

extern "C" {

void mlock_vma_page(struct page *page)
{
}

unsigned int munlock_vma_page(struct page *page)
{
	return 0;
}

void clear_page_mlock(struct page *page)
{
}

} /* extern "C" */
