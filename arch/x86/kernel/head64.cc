/* Early x86-64 start-up in C++: fixing the compiled page tables for the
 * address the image was loaded at, mapping memory on demand from early page
 * faults, and copying the boot loader's data before start_kernel. */

#include <asm/bootparam_utils.h>
#include <asm/desc.h>
#include <asm/page.h>
#include <asm/pgtable_types.h>
#include <asm/sections.h>
#include <asm/setup.h>
#include <asm/special_insns.h>
#include <asm/tlbflush.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>

#define EARLY_DYNAMIC_PAGE_TABLES 64
#define MAX_PHYSMEM_BITS 46

extern "C" {
extern pgdval_t early_top_pgt[PTRS_PER_PGD];
extern pmdval_t early_dynamic_pgts[EARLY_DYNAMIC_PAGE_TABLES][PTRS_PER_PMD];
extern pgdval_t init_top_pgt[PTRS_PER_PGD];
extern pudval_t level3_kernel_pgt[PTRS_PER_PUD];
extern pmdval_t level2_kernel_pgt[PTRS_PER_PMD];
extern pmdval_t level2_fixmap_pgt[PTRS_PER_PMD];
extern pteval_t level1_fixmap_pgt[PTRS_PER_PTE];

/* Tables of early_dynamic_pgts in use. */
unsigned int __initdata next_early_pgt;
/* Flags of a 2-MiB early mapping; bit 63 joins once no-execute is known. */
pmdval_t early_pmd_flags = __PAGE_KERNEL_LARGE_EXEC & ~_PAGE_GLOBAL;

unsigned long __startup_64(unsigned long physaddr, struct boot_params *bp);
unsigned long __startup_secondary_64(void);
int early_make_pgtable(unsigned long address);
int __early_make_pgtable(unsigned long address, pmdval_t pmd);
void reset_early_page_tables(void);
void copy_bootdata(char *real_mode_data);
}

/* __startup_64 runs at the physical load address before any kernel mapping
 * exists: a variable is reached at its link address moved to where the
 * image really is.  Nothing here may call out or touch other data. */
template <typename T>
static __always_inline T *fixup_pointer(T *ptr, unsigned long physaddr)
{
	return (T *)((unsigned long)ptr - (unsigned long)_text + physaddr);
}

static __always_inline void early_stop(void)
{
	/* Nothing can be printed yet. */
	for (;;)
		__asm__ __volatile__("hlt");
}

extern "C" unsigned long __head __startup_64(unsigned long physaddr, struct boot_params *bp)
{
	if (physaddr >> MAX_PHYSMEM_BITS)
		early_stop();

	unsigned long load_delta = physaddr - ((unsigned long)_text - __START_KERNEL_map);
	if (load_delta & ~PMD_MASK)
		early_stop();

	pgdval_t *pgd = fixup_pointer(early_top_pgt, physaddr);
	pgd[PTRS_PER_PGD - 1] =
		(unsigned long)level3_kernel_pgt - __START_KERNEL_map + _PAGE_TABLE_NOENC + load_delta;

	pudval_t *pud = fixup_pointer(level3_kernel_pgt, physaddr);
	pud[510] += load_delta;
	pud[511] += load_delta;

	pmdval_t *pmd = fixup_pointer(level2_fixmap_pgt, physaddr);
	pmd[506] += load_delta;
	pmd[507] += load_delta;

	/* Identity map of the image, so the jump to the link address and
	 * everything before it keep running once early_top_pgt is loaded. */
	unsigned int *next_pgt = fixup_pointer(&next_early_pgt, physaddr);
	pud = fixup_pointer(early_dynamic_pgts[(*next_pgt)++], physaddr);
	pmd = fixup_pointer(early_dynamic_pgts[(*next_pgt)++], physaddr);

	const unsigned long pgtable_flags = _KERNPG_TABLE_NOENC;
	unsigned long i = (physaddr >> PGDIR_SHIFT) % PTRS_PER_PGD;
	pgd[i + 0] = (pgdval_t)pud + pgtable_flags;
	pgd[i + 1] = (pgdval_t)pud + pgtable_flags;

	i = (physaddr >> PUD_SHIFT) % PTRS_PER_PUD;
	pud[i + 0] = (pudval_t)pmd + pgtable_flags;
	pud[(i + 1) % PTRS_PER_PUD] = (pudval_t)pmd + pgtable_flags;

	pmdval_t pmd_entry = __PAGE_KERNEL_LARGE_EXEC & ~_PAGE_GLOBAL;
	pmd_entry &= *fixup_pointer(&__supported_pte_mask, physaddr);
	pmd_entry += physaddr;
	unsigned long image_pmds = DIV_ROUND_UP((unsigned long)(_end - _text), PMD_SIZE);
	for (i = 0; i < image_pmds; i++) {
		unsigned long idx = i + (physaddr >> PMD_SHIFT);
		pmd[idx % PTRS_PER_PMD] = pmd_entry + i * PMD_SIZE;
	}

	/* The kernel-text mapping: only the image itself stays present, and
	 * it points to where the image really is. */
	pmd = fixup_pointer(level2_kernel_pgt, physaddr);
	for (i = 0; i < pmd_index((unsigned long)_text); i++)
		pmd[i] &= ~_PAGE_PRESENT;
	for (; i <= pmd_index((unsigned long)_end); i++)
		if (pmd[i] & _PAGE_PRESENT)
			pmd[i] += load_delta;
	for (; i < PTRS_PER_PMD; i++)
		pmd[i] &= ~_PAGE_PRESENT;

	*fixup_pointer(&phys_base, physaddr) += load_delta;

	/* No memory encryption. */
	return 0;
}

extern "C" unsigned long __startup_secondary_64(void)
{
	return 0;
}

/* Drops every on-demand mapping: all entries but the kernel image's. */
extern "C" void __init reset_early_page_tables(void)
{
	memset(early_top_pgt, 0, sizeof(pgdval_t) * (PTRS_PER_PGD - 1));
	next_early_pgt = 0;
	write_cr3(__pa_symbol(early_top_pgt));
}

static pmdval_t *early_table_of(pgdval_t entry)
{
	return (pmdval_t *)((entry & PTE_PFN_MASK) + __START_KERNEL_map - phys_base);
}

static pmdval_t *early_alloc_table(void)
{
	pmdval_t *table = early_dynamic_pgts[next_early_pgt++];
	memset(table, 0, sizeof(pmdval_t) * PTRS_PER_PMD);
	return table;
}

extern "C" int __init __early_make_pgtable(unsigned long address, pmdval_t pmd)
{
	unsigned long physaddr = address - __PAGE_OFFSET;

	/* Out of range, or the final page tables are in place. */
	if (physaddr > MAX_PHYSADDR_EARLY || (__read_cr3() & PTE_PFN_MASK) != __pa_symbol(early_top_pgt))
		return -1;

again:
	pgdval_t *pgd_p = &early_top_pgt[pgd_index(address)];
	pudval_t *pud_p;
	if (*pgd_p) {
		pud_p = early_table_of(*pgd_p);
	} else {
		if (next_early_pgt >= EARLY_DYNAMIC_PAGE_TABLES) {
			reset_early_page_tables();
			goto again;
		}
		pud_p = early_alloc_table();
		*pgd_p = __pa_symbol(pud_p) + _KERNPG_TABLE_NOENC;
	}
	pud_p += pud_index(address);

	pmdval_t *pmd_p;
	if (*pud_p) {
		pmd_p = early_table_of(*pud_p);
	} else {
		if (next_early_pgt >= EARLY_DYNAMIC_PAGE_TABLES) {
			reset_early_page_tables();
			goto again;
		}
		pmd_p = early_alloc_table();
		*pud_p = __pa_symbol(pmd_p) + _KERNPG_TABLE_NOENC;
	}
	pmd_p[pmd_index(address)] = pmd;
	return 0;
}

extern "C" int __init early_make_pgtable(unsigned long address)
{
	unsigned long physaddr = address - __PAGE_OFFSET;
	pmdval_t pmd = (physaddr & PMD_MASK) + early_pmd_flags;

	return __early_make_pgtable(address, pmd);
}

static void __init clear_bss(void)
{
	memset(__bss_start, 0, (unsigned long)__bss_stop - (unsigned long)__bss_start);
	memset(__brk_base, 0, (unsigned long)_end - (unsigned long)__brk_base);
}

static unsigned long get_cmd_line_ptr(void)
{
	unsigned long cmd_line_ptr = boot_params.hdr.cmd_line_ptr;

	cmd_line_ptr |= (u64)boot_params.ext_cmd_line_ptr << 32;
	return cmd_line_ptr;
}

extern "C" void __init copy_bootdata(char *real_mode_data)
{
	memcpy(&boot_params, real_mode_data, sizeof(boot_params));
	sanitize_boot_params(&boot_params);
	unsigned long cmd_line_ptr = get_cmd_line_ptr();
	if (cmd_line_ptr)
		memcpy(boot_command_line, __va(cmd_line_ptr), COMMAND_LINE_SIZE);
}

extern "C" void __init x86_64_start_kernel(char *real_mode_data)
{
	cr4_init_shadow();

	/* Kill the identity mapping: from here on low memory is reached
	 * through the direct map, mapped on demand. */
	reset_early_page_tables();

	clear_bss();

	memset(init_top_pgt, 0, PAGE_SIZE);

	idt_setup_early_handler();

	copy_bootdata((char *)__va(real_mode_data));

	load_ucode_bsp();

	/* The kernel image mapping, for when init_top_pgt takes over. */
	init_top_pgt[PTRS_PER_PGD - 1] = early_top_pgt[PTRS_PER_PGD - 1];

	x86_64_start_reservations(real_mode_data);
}

extern "C" void __init x86_64_start_reservations(char *real_mode_data)
{
	/* A copy not made yet (version 0) is made now. */
	if (!boot_params.hdr.version)
		copy_bootdata((char *)__va(real_mode_data));

	x86_early_init_platform_quirks();

	start_kernel();
}
