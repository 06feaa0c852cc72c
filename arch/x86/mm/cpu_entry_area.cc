/* The per-CPU entry areas: every possible processor's GDT, entry stack,
 * TSS and exception stacks mapped again at a fixed address, through
 * fixed-map style entries in the kernel's tables. */

#include <asm/cpu_entry_area.h>
#include <asm/cpufeature.h>
#include <asm/desc.h>
#include <asm/page.h>
#include <asm/pgtable.h>
#include <asm/processor.h>
#include <tarel/cpumask.h>
#include <tarel/init.h>
#include <tarel/percpu.h>

extern "C" struct cpu_entry_area *get_cpu_entry_area(int cpu)
{
	return (struct cpu_entry_area *)(CPU_ENTRY_AREA_PER_CPU + (unsigned long)cpu * sizeof(struct cpu_entry_area));
}

extern "C" void cea_set_pte(void *cea_vaddr, phys_addr_t pa, pgprot_t flags)
{
	unsigned long va = (unsigned long)cea_vaddr;
	pte_t pte = pfn_pte(pa >> PAGE_SHIFT, flags);

	/* Global where the processor has it: the areas look the same in
	 * every address space. */
	if (boot_cpu_has(X86_FEATURE_PGE) && (pgprot_val(flags) & _PAGE_PRESENT))
		pte = __pte(pte_val(pte) | _PAGE_GLOBAL);
	set_pte_vaddr(va, pte);
}

/* pages consecutive pages of a per-CPU object, each looked up on its own
 * (the object is virtually, not necessarily physically, contiguous). */
static void __init cea_map_percpu_pages(void *cea_vaddr, void *ptr, int pages, pgprot_t prot)
{
	for (; pages; pages--, cea_vaddr = (char *)cea_vaddr + PAGE_SIZE, ptr = (char *)ptr + PAGE_SIZE)
		cea_set_pte(cea_vaddr, __pa(ptr), prot);
}

static pgprot_t kernel_prot(pgprotval_t val)
{
	return __pgprot(val & __default_kernel_pte_mask);
}

static void __init setup_cpu_entry_area(int cpu)
{
	struct cpu_entry_area *cea = get_cpu_entry_area(cpu);
	pgprot_t gdt_prot = kernel_prot(__PAGE_KERNEL_RO);
	pgprot_t tss_prot = kernel_prot(__PAGE_KERNEL_RO);

	cea_set_pte(cea->gdt, __pa(per_cpu_ptr(&gdt_page, cpu)), gdt_prot);
	cea_map_percpu_pages(cea->entry_stack_page, per_cpu_ptr(&entry_stack_storage, cpu), 1,
			     kernel_prot(__PAGE_KERNEL));
	cea_map_percpu_pages(cea->tss, per_cpu_ptr(&cpu_tss_rw, cpu), sizeof(struct tss_struct) / PAGE_SIZE,
			     tss_prot);

	/* Intel's debug store: its buffers' tables exist now, the buffers
	 * come later (protection-none entries hold the place). */
	if (boot_cpu_data.x86_vendor == X86_VENDOR_INTEL) {
		for (unsigned long off = 0; off < sizeof(cea->cpu_debug_buffers); off += PAGE_SIZE)
			cea_set_pte(cea->cpu_debug_buffers + off, 0, PAGE_NONE);
	}
}

/* Temporary: the exception stacks, the entry trampoline and the debug
 * store itself are mapped once the entry code keeps them per processor. */
extern "C" void __init setup_cpu_entry_areas(void)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu)
		setup_cpu_entry_area(cpu);
}
