/* Pinning user pages.
 *
 * Temporary: no user address space exists yet, so nothing can be pinned;
 * the address-space code replaces this with the page-table walk. */
#include <tarel/errno.h>
#include <tarel/mm.h>

extern "C" int get_user_pages_fast(unsigned long start, int nr_pages, int write,
				   struct page **pages)
{
	return -EFAULT;
}
