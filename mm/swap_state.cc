/* Dropping the page references that page tables held.
 *
 * A page that page-table teardown drops may also be in the swap cache.
 * Temporary: the swap cache comes with swap, and until then no page can
 * be in it, so dropping the reference is all there is to do. */

#include <tarel/mm.h>
#include <tarel/swap.h>

extern "C" {

void free_page_and_swap_cache(struct page *page)
{
	put_page(page);
}

/* The TLB gather's batch: all pages released with one call. */
void free_pages_and_swap_cache(struct page **pages, int nr)
{
	lru_add_drain();
	release_pages(pages, nr);
}

} /* extern "C" */
