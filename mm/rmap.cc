/* Reverse mapping. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Reverse mapping comes with the address-space code. */
extern "C" void anon_vma_init(void)
{
}

#include <tarel/mm.h>

/* Temporary: no page-cache page is mapped into a process until the fault
 * handler maps files; reverse mapping replaces this body. */
extern "C" int page_mkclean(struct page *page)
{
	return 0;
}
