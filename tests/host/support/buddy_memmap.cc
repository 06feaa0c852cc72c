/* Host stand-ins for the bases of the memory map that the page allocator
 * reaches: the page-allocator tests point the section table, the
 * descriptor array and the direct map at their own fake memory.  Weak: a
 * real definition linked into a test wins. */
#include <asm/percpu_early.h>
#include <tarel/compiler.h>
#include <tarel/mm.h>
#include <tarel/mmzone.h>

extern "C" {
/* Local APIC ids of the CPUs: none known in a test process. */
__weak u16 x86_cpu_to_apicid = BAD_APICID;
__weak u16 *x86_cpu_to_apicid_early_ptr;

__weak unsigned long vmemmap_base;
__weak unsigned long page_offset_base;
__weak struct mem_section **mem_section;

__weak void dump_stack(void)
{
}

/* No early PCI configuration access in a test process unless a test
 * brings its own (the NUMA northbridge tests do). */
__weak int early_pci_allowed(void)
{
	return 0;
}
}
