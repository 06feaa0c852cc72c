/* The per-CPU entry areas: their fixed addresses, and each possible
 * processor's GDT and TSS seen through them, read-only. */

#include <asm/cpu_entry_area.h>
#include <asm/desc.h>
#include <asm/page.h>
#include <asm/pgtable.h>
#include <asm/processor.h>
#include <tarel/cpumask.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/percpu.h>
#include <tarel/string.h>

static void areas_sit_at_fixed_addresses(struct ktest_case *tc)
{
	KTEST_EXPECT_EQ(tc, (unsigned long)get_cpu_entry_area(0), 0xfffffe0000001000UL);
	KTEST_EXPECT_EQ(tc, (unsigned long)get_cpu_entry_area(1), 0xfffffe0000032000UL);
}

/* The leaf entry that maps vaddr in the kernel's tables, or 0. */
static pteval_t leaf_of(unsigned long vaddr)
{
	pgd_t *pgd = pgd_offset_k(vaddr);
	if (pgd_none(*pgd))
		return 0;
	pud_t *pud = pud_offset(p4d_offset(pgd, vaddr), vaddr);
	if (pud_none(*pud) || pud_large(*pud))
		return 0;
	pmd_t *pmd = pmd_offset(pud, vaddr);
	if (pmd_none(*pmd) || pmd_large(*pmd))
		return 0;
	return pte_val(*pte_offset_kernel(pmd, vaddr));
}

static void gdt_and_tss_are_mapped_read_only(struct ktest_case *tc)
{
	unsigned int cpu;

	setup_cpu_entry_areas();
	for_each_possible_cpu(cpu) {
		struct cpu_entry_area *cea = get_cpu_entry_area(cpu);
		pteval_t gdt = leaf_of((unsigned long)cea->gdt);
		pteval_t tss = leaf_of((unsigned long)cea->tss);

		KTEST_EXPECT_EQ(tc, gdt & PTE_PFN_MASK, __pa(per_cpu_ptr(&gdt_page, cpu)));
		KTEST_EXPECT_EQ(tc, tss & PTE_PFN_MASK, __pa(per_cpu_ptr(&cpu_tss_rw, cpu)));
		KTEST_EXPECT(tc, (gdt & _PAGE_PRESENT) && !(gdt & _PAGE_RW));
		KTEST_EXPECT(tc, (tss & _PAGE_PRESENT) && !(tss & _PAGE_RW));
		if (__supported_pte_mask & _PAGE_NX)
			KTEST_EXPECT(tc, gdt & _PAGE_NX);
	}
	/* The same bytes through both mappings. */
	KTEST_EXPECT(tc, !memcmp(get_cpu_entry_area(0)->gdt, per_cpu_ptr(&gdt_page, 0), PAGE_SIZE));
}

static struct ktest_case cpu_entry_area_cases[] = {
	KTEST_CASE(areas_sit_at_fixed_addresses),
	KTEST_CASE(gdt_and_tss_are_mapped_read_only),
};
KTEST_SUITE(cpu_entry_area, cpu_entry_area_cases);
