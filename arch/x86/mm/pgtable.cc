/* Kernel page-table entries written one at a time: the fixed map. */

#include <asm/fixmap.h>
#include <asm/page.h>
#include <asm/pgtable.h>
#include <tarel/bug.h>
#include <tarel/compiler.h>

extern "C" {
/* Installs of fixed-map slots, for the curious. */
int fixmaps_set;
}

extern "C" void __native_set_fixmap(enum fixed_addresses idx, pte_t pte)
{
	unsigned long address = __fix_to_virt(idx);

	if (idx >= __end_of_fixed_addresses) {
		BUG();
		return;
	}
	set_pte_vaddr(address, pte);
	fixmaps_set++;
}

extern "C" void native_set_fixmap(unsigned idx, phys_addr_t phys, pgprot_t flags)
{
	/* Kernel mappings only use the bits allowed for them. */
	pgprot_val(flags) &= __default_kernel_pte_mask;
	__native_set_fixmap((enum fixed_addresses)idx, pfn_pte(phys >> PAGE_SHIFT, flags));
}
