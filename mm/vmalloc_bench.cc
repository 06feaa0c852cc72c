/* Kernel virtual areas: vmalloc and vfree of one and of 16 pages.  Freed
 * areas are purged lazily, on some of the frees, so the figure is the
 * average over a run that includes those purges. */

#include <tarel/kbench.h>
#include <tarel/mm.h>
#include <tarel/vmalloc.h>

static void vmalloc_vfree(struct kbench *b)
{
	void *p = vmalloc(b->arg * PAGE_SIZE);
	__asm__ __volatile__("" : : "r"(p) : "memory");
	vfree(p);
}
KBENCH(vmalloc_1, .op = vmalloc_vfree, .arg = 1, .iters = 1000);
KBENCH(vmalloc_16, .op = vmalloc_vfree, .arg = 16, .iters = 1000);
