/* Host stand-ins for the architecture side of early ioremap: a test
 * process has no fixed map, so the slot writes are recorded in
 * tarel_host_fixmap (the physical address with bit 0 set while a slot is
 * in use) for tests to inspect.  Weak, so a test's own versions win. */
#include <asm/early_ioremap.h>
#include <asm/fixmap.h>
#include <tarel/compiler.h>

extern "C" {

unsigned long long tarel_host_fixmap[__end_of_fixed_addresses];

/* Every bit usable for kernel mappings. */
__weak u64 __default_kernel_pte_mask = ~0ULL;

__weak void __early_set_fixmap(enum fixed_addresses idx, phys_addr_t phys, pgprot_t flags)
{
	if (idx >= __end_of_fixed_addresses)
		return;
	tarel_host_fixmap[idx] = pgprot_val(flags) ? (phys | 1) : 0;
}

__weak void native_set_fixmap(unsigned idx, phys_addr_t phys, pgprot_t flags)
{
	__early_set_fixmap((enum fixed_addresses)idx, phys, flags);
}

__weak void early_ioremap_shutdown(void)
{
}
}
