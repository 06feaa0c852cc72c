/* Filling kernel page tables for device mappings, with huge leaves where
 * the processor has them and the range allows. */

#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/io.h>
#include <tarel/start_kernel.h>

extern "C" {
int ioremap_huge_disabled __initdata;
int ioremap_pud_capable __read_mostly;
int ioremap_pmd_capable __read_mostly;
}

/* "nohugeiomap": device mappings use 4-KiB entries only. */
static int __init set_nohugeiomap(char *str)
{
	ioremap_huge_disabled = 1;
	return 0;
}
early_param("nohugeiomap", set_nohugeiomap);

extern "C" void __init ioremap_huge_init(void)
{
	if (ioremap_huge_disabled)
		return;
	if (arch_ioremap_pud_supported())
		ioremap_pud_capable = 1;
	if (arch_ioremap_pmd_supported())
		ioremap_pmd_capable = 1;
}

extern "C" int ioremap_pud_enabled(void)
{
	return ioremap_pud_capable;
}

extern "C" int ioremap_pmd_enabled(void)
{
	return ioremap_pmd_capable;
}

/* Temporary: the table walk comes with the kernel table allocators of the
 * vmalloc code; until then nothing can be mapped. */
extern "C" int ioremap_page_range(unsigned long addr, unsigned long end, phys_addr_t phys_addr, pgprot_t prot)
{
	return -ENOMEM;
}
