/* Switching a processor between address spaces. */
#ifndef _ASM_X86_MMU_CONTEXT_H
#define _ASM_X86_MMU_CONTEXT_H

#include <tarel/atomic.h>
#include <tarel/jump_label.h>
#include <tarel/mm_types.h>
#include <asm/mmu.h>
#include <asm/tlbflush.h>

struct task_struct;

/* A local descriptor table of an address space. */
struct ldt_struct {
	void *entries;           /* nr_entries descriptors of 8 bytes */
	unsigned int nr_entries;
	/* With page-table isolation: the alias slot (0 or 1) the table is
	 * mapped at, -1 when it is not mapped. */
	int slot;
};

/* With page-table isolation an address space's LDT is reached through an
 * alias in its own tables: slot n at LDT_BASE_ADDR + n * LDT_SLOT_STRIDE. */
#define LDT_BASE_ADDR 0xffff880000000000UL
#define LDT_SLOT_STRIDE (64UL * 1024)

static inline void *ldt_slot_va(int slot)
{
	return (void *)(LDT_BASE_ADDR + LDT_SLOT_STRIDE * (unsigned long)slot);
}

extern "C" {
/* On while user-mode reads of the performance counters are allowed for
 * every process: the switch then sets CR4.PCE whatever the space. */
DECLARE_STATIC_KEY_FALSE(rdpmc_always_available_key);

/* The last identity handed to an address space (the kernel's own has 1). */
extern atomic64_t last_mm_ctx_id;

void switch_mm(struct mm_struct *prev, struct mm_struct *next, struct task_struct *tsk);
void switch_mm_irqs_off(struct mm_struct *prev, struct mm_struct *next,
			struct task_struct *tsk);
void enter_lazy_tlb(struct mm_struct *mm, struct task_struct *tsk);
}

/* The architecture context of a new address space: a fresh identity that
 * no TLB slot can hold yet, generation 0, no LDT. */
static inline int init_new_context(struct task_struct *tsk, struct mm_struct *mm)
{
	(void)tsk;
	mm->context.ctx_id = (u64)atomic64_inc_return(&last_mm_ctx_id);
	atomic64_set(&mm->context.tlb_gen, 0);
	mm->context.ldt = nullptr;
	atomic_set(&mm->context.perf_rdpmc_allowed, 0);
	return 0;
}

#endif
