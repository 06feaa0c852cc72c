/* Page allocator: an order-0 page from and back to the per-CPU list, an
 * order-3 block through the buddy lists, and the page map's cost per page. */

#include <tarel/gfp.h>
#include <tarel/kbench.h>
#include <tarel/kernel.h>
#include <tarel/mm.h>
#include <tarel/mm_types.h>

static void alloc_free_pages(struct kbench *b)
{
	struct page *page = alloc_pages(GFP_KERNEL, b->arg);
	__asm__ __volatile__("" : : "r"(page) : "memory");
	if (page)
		__free_pages(page, b->arg);
}
KBENCH(alloc_pages_0, .op = alloc_free_pages, .arg = 0, .iters = 10000);
/* Whether a free order-3 block waits on its list, or each allocation splits
 * a larger block that the free then merges back, depends on what start-up
 * left in the free lists: a change there can move this figure. */
KBENCH(alloc_pages_3, .op = alloc_free_pages, .arg = 3, .iters = 10000);

static unsigned long struct_page_bytes(struct kbench *b)
{
	return sizeof(struct page);
}
KBENCH(struct_page, .bytes = struct_page_bytes, .unit = "bytes/page");
