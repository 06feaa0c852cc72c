#ifndef _ASM_TLBFLUSH_H
#define _ASM_TLBFLUSH_H

#include <tarel/cpumask.h>
#include <tarel/percpu-defs.h>
#include <tarel/types.h>
#include <asm/pgtable_types.h>
#include <asm/special_insns.h>

struct mm_struct;
struct task_struct;

/* Each processor keeps the TLB entries of its last six address spaces,
 * one per slot; slot n runs with kernel PCID n + 1 (PCID 0 is never given
 * to an address space). */
#define TLB_NR_DYN_ASIDS 6

/* An end address that means "the whole address space". */
#define TLB_FLUSH_ALL (~0UL)

/* What one processor's TLB holds for one slot. */
struct tlb_context {
	u64 ctx_id;  /* the address space's identity, 0 for none */
	u64 tlb_gen; /* the generation this TLB has caught up to */
};

/* Per-processor state of the address-space switch and the TLB.  Touched
 * only by its own processor, with interrupts off (or preemption off for
 * the fields the flush front ends read). */
struct tlb_state {
	/* The address space whose tables CR3 holds; LOADED_MM_SWITCHING
	 * while a switch is in progress. */
	struct mm_struct *loaded_mm;
	/* The last user address space run here, for the branch-predictor
	 * barrier; in the conditional mode bit 0 carries the barrier request
	 * of the task that ran it. */
	union {
		struct mm_struct *last_user_mm;
		unsigned long last_user_mm_ibpb;
	};
	u16 loaded_mm_asid; /* slot of loaded_mm */
	u16 next_asid;      /* next slot to hand out: 1..5, then 0 */
	/* A kernel thread runs on a borrowed address space: flushes for it
	 * switch to the kernel's own instead. */
	bool is_lazy;
	/* Every slot but the current one is stale (page-table isolation). */
	bool invalidate_other;
	/* Bit per user PCID to flush at the next return to user mode. */
	u16 user_pcid_flush_mask;
	/* Shadow of control register 4. */
	unsigned long cr4;
	struct tlb_context ctxs[TLB_NR_DYN_ASIDS];
};
DECLARE_PER_CPU(struct tlb_state, cpu_tlbstate);

/* loaded_mm while CR3 is being changed: a flush handler that sees it
 * knows that no address space is settled here. */
#define LOADED_MM_SWITCHING ((struct mm_struct *)1UL)

/* Initialise the shadow of control register 4 from the register. */
static inline void cr4_init_shadow(void)
{
	this_cpu_write(cpu_tlbstate.cr4, __read_cr4());
}

static inline unsigned long cr4_read_shadow(void)
{
	return this_cpu_read(cpu_tlbstate.cr4);
}

/* Set or clear bits of this processor's control register 4, keeping the
 * shadow in step.  The register is written only when it changes.  Callers
 * keep the task on this processor (interrupts or preemption off, or
 * start-up on the boot processor). */
static inline void __cr4_set(unsigned long cr4)
{
	this_cpu_write(cpu_tlbstate.cr4, cr4);
	__write_cr4(cr4);
}

static inline void cr4_set_bits(unsigned long mask)
{
	unsigned long cr4 = this_cpu_read(cpu_tlbstate.cr4);

	if ((cr4 | mask) != cr4)
		__cr4_set(cr4 | mask);
}

static inline void cr4_clear_bits(unsigned long mask)
{
	unsigned long cr4 = this_cpu_read(cpu_tlbstate.cr4);

	if ((cr4 & ~mask) != cr4)
		__cr4_set(cr4 & ~mask);
}

/* A flush request, on the requester's stack.  mm NULL means "whichever
 * address space is loaded"; end TLB_FLUSH_ALL means everything. */
struct flush_tlb_info {
	struct mm_struct *mm;
	unsigned long start;
	unsigned long end;
	u64 new_tlb_gen;
};

/* Processors that must flush before reclaim may reuse unmapped pages. */
struct arch_tlbflush_unmap_batch {
	struct cpumask cpumask;
};

/* Reasons given to the TLB trace event. */
enum tlb_flush_reason {
	TLB_FLUSH_ON_TASK_SWITCH = 0,
	TLB_REMOTE_SHOOTDOWN = 1,
	TLB_LOCAL_SHOOTDOWN = 2,
	TLB_LOCAL_MM_SHOOTDOWN = 3,
	TLB_REMOTE_SEND_IPI = 4,
	NR_TLB_FLUSH_REASONS,
};

extern "C" {
/* Ranges of at most this many 4 KiB pages are flushed page by page. */
extern unsigned long tlb_single_page_flush_ceiling;

/* The flush primitives of this processor: non-global entries of the
 * current context, everything including global entries, one user page. */
void __flush_tlb(void);
void __flush_tlb_global(void);
void __flush_tlb_one_user(unsigned long addr);

void flush_tlb_all(void);
void do_flush_tlb_all(void *info);
void flush_tlb_kernel_range(unsigned long start, unsigned long end);
void flush_tlb_mm_range(struct mm_struct *mm, unsigned long start, unsigned long end,
			unsigned long vmflag);
void flush_tlb_func_common(const struct flush_tlb_info *f, bool local,
			   enum tlb_flush_reason reason);
void flush_tlb_func_remote(void *info);
void native_flush_tlb_others(const struct cpumask *cpumask, const struct flush_tlb_info *info);
void arch_tlbbatch_flush(struct arch_tlbflush_unmap_batch *batch);

void leave_mm(int cpu);
void initialize_tlbstate_and_flush(void);
void load_new_mm_cr3(pgd_t *pgdir, u16 new_asid, bool need_flush);
}

/* The whole of one address space, everywhere it may be cached. */
static inline void flush_tlb_mm(struct mm_struct *mm)
{
	flush_tlb_mm_range(mm, 0UL, TLB_FLUSH_ALL, 0UL);
}

/* One user page or range of a mapping; the mapping type (vm_mm, vm_flags)
 * comes with the address-space code. */
template <typename Vma>
static inline void flush_tlb_range(Vma *vma, unsigned long start, unsigned long end)
{
	flush_tlb_mm_range(vma->vm_mm, start, end, vma->vm_flags);
}

template <typename Vma>
static inline void flush_tlb_page(Vma *vma, unsigned long addr)
{
	flush_tlb_mm_range(vma->vm_mm, addr, addr + 4096UL, 0UL);
}

#endif
