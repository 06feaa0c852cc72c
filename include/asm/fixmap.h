/* Fixed-map slots: compile-time virtual addresses, counted down page by
 * page from FIXADDR_TOP, whose entries are written at run time.  Slots
 * below __end_of_permanent_fixed_addresses stay for the system's life; the
 * boot-time slots (FIX_BTMAP_*) serve early ioremap during start-up and
 * fill one 2-MiB-aligned page table of their own. */
#ifndef _ASM_X86_FIXMAP_H
#define _ASM_X86_FIXMAP_H

#include <asm/page_64_types.h>

/* The top slot's page: the last page below the vsyscall page's 2 MiB. */
#define FIXADDR_TOP _AC(0xffffffffff7ff000, UL)
#define VSYSCALL_ADDR _AC(0xffffffffff600000, UL)

/* Early ioremap: 8 slots of 64 pages each. */
#define NR_FIX_BTMAPS 64
#define FIX_BTMAPS_SLOTS 8
#define TOTAL_FIX_BTMAPS (NR_FIX_BTMAPS * FIX_BTMAPS_SLOTS)

#ifndef __ASSEMBLY__

#include <asm/pgtable_types.h>

enum fixed_addresses {
	VSYSCALL_PAGE = (FIXADDR_TOP - VSYSCALL_ADDR) >> PAGE_SHIFT,
	FIX_DBGP_BASE,
	FIX_EARLYCON_MEM_BASE,
	FIX_APIC_BASE,
	FIX_IO_APIC_BASE_0,
	FIX_IO_APIC_BASE_END = FIX_IO_APIC_BASE_0 + 128 - 1,
	FIX_TEXT_POKE1,
	FIX_TEXT_POKE0,
	__end_of_permanent_fixed_addresses,
	/* The boot-time slots fill the 2 MiB below the permanent ones,
	 * exactly one page table. */
	FIX_BTMAP_END = 0x400,
	FIX_BTMAP_BEGIN = FIX_BTMAP_END + TOTAL_FIX_BTMAPS - 1,
	__end_of_fixed_addresses
};
static_assert(__end_of_permanent_fixed_addresses <= FIX_BTMAP_END, "permanent slots overlap the boot-time ones");
static_assert(__end_of_fixed_addresses == 1536, "1536 fixed-map slots");

#define FIXADDR_SIZE (__end_of_permanent_fixed_addresses << PAGE_SHIFT)
#define FIXADDR_START (FIXADDR_TOP - FIXADDR_SIZE)
#define FIXADDR_TOT_SIZE (__end_of_fixed_addresses << PAGE_SHIFT)
#define FIXADDR_TOT_START (FIXADDR_TOP - FIXADDR_TOT_SIZE)

#define __fix_to_virt(x) (FIXADDR_TOP - ((unsigned long)(x) << PAGE_SHIFT))
#define __virt_to_fix(x) ((FIXADDR_TOP - ((x) & PAGE_MASK)) >> PAGE_SHIFT)

static inline unsigned long fix_to_virt(const unsigned int idx)
{
	return __fix_to_virt(idx);
}

extern "C" {
/* Installs slot idx for phys with flags (limited to what kernel mappings
 * may use); counts the installs in fixmaps_set. */
void __native_set_fixmap(enum fixed_addresses idx, pte_t pte);
void native_set_fixmap(unsigned idx, phys_addr_t phys, pgprot_t flags);
extern int fixmaps_set;
}

#define __set_fixmap(idx, phys, flags) native_set_fixmap((idx), (phys), (flags))
#define set_fixmap(idx, phys) __set_fixmap(idx, phys, PAGE_KERNEL)
#define set_fixmap_nocache(idx, phys) __set_fixmap(idx, phys, PAGE_KERNEL_IO_NOCACHE)
#define clear_fixmap(idx) __set_fixmap(idx, 0, __pgprot(0))

/* Boot-time slots before paging_init: written straight into bm_pte. */
#define FIXMAP_PAGE_NORMAL PAGE_KERNEL
#define FIXMAP_PAGE_RO PAGE_KERNEL_RO
#define FIXMAP_PAGE_IO PAGE_KERNEL_IO_NOCACHE
#define FIXMAP_PAGE_CLEAR __pgprot(0)

#endif /* !__ASSEMBLY__ */

#endif
