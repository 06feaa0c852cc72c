/* Per-CPU entry areas: a fixed virtual window per possible processor onto
 * its GDT, entry stack, TSS, exception stacks, entry trampoline and debug
 * store, which the entry code uses and page-table isolation shares with
 * user mode.  The first page of the region is kept for the read-only IDT. */
#ifndef _ASM_X86_CPU_ENTRY_AREA_H
#define _ASM_X86_CPU_ENTRY_AREA_H

#include <asm/page_64_types.h>
#include <asm/pgtable_64_types.h>
#include <asm/pgtable_types.h>

/* The layout of one area, in pages (49 in all). */
struct cpu_entry_area {
	char gdt[PAGE_SIZE];
	char entry_stack_page[PAGE_SIZE];
	char tss[3 * PAGE_SIZE];
	char entry_trampoline[PAGE_SIZE];
	char exception_stacks[10 * PAGE_SIZE];
	char cpu_debug_store[PAGE_SIZE];
	char cpu_debug_buffers[32 * PAGE_SIZE];
};
static_assert(sizeof(struct cpu_entry_area) == 49 * PAGE_SIZE, "49 pages per CPU entry area");

#define CPU_ENTRY_AREA_RO_IDT CPU_ENTRY_AREA_BASE
#define CPU_ENTRY_AREA_PER_CPU (CPU_ENTRY_AREA_RO_IDT + PAGE_SIZE)

extern "C" {
struct cpu_entry_area *get_cpu_entry_area(int cpu);
void cea_set_pte(void *cea_vaddr, phys_addr_t pa, pgprot_t flags);
void setup_cpu_entry_areas(void);
}

#endif
