/* Device mappings: ioremap and iounmap of one device page, the HPET's
 * registers that every pc machine has. */

#include <asm/io.h>
#include <tarel/kbench.h>
#include <tarel/mm.h>

static constexpr resource_size_t HPET_BASE = 0xfed00000;

static void ioremap_iounmap(struct kbench *b)
{
	void *p = ioremap(HPET_BASE, PAGE_SIZE);
	__asm__ __volatile__("" : : "r"(p) : "memory");
	if (p)
		iounmap(p);
}
KBENCH(ioremap_page, .op = ioremap_iounmap, .iters = 1000);
