/*
 * TLB flushing and the address-space switch.
 *
 * Each processor keeps up to six address spaces in its TLB, one per PCID
 * slot (cpu_tlbstate.ctxs).  A slot records which space it holds (ctx_id)
 * and how far its entries have caught up with that space's page tables
 * (tlb_gen).  A flush request raises the space's generation first and
 * then asks every processor that may hold it to catch up; a processor
 * that switches back to a space flushes only when the space moved on
 * since.  So a processor never claims a generation it did not flush for,
 * whatever order requests arrive in.
 *
 * The control-register 4 shadow is written before the uninitialised data
 * are cleared; it lives in the per-CPU template, which is initialised
 * data, and the boot processor's value is carried into every copy when
 * the per-CPU areas are set up.
 */

#include <asm/hardirq.h>
#include <asm/mmu_context.h>
#include <asm/msr.h>
#include <asm/nospec-branch.h>
#include <asm/paravirt.h>
#include <asm/pgtable.h>
#include <asm/processor-flags.h>
#include <asm/cpufeature.h>
#include <asm/processor.h>
#include <asm/tlbflush.h>
#include <tarel/bug.h>
#include <tarel/compiler.h>
#include <tarel/cpumask.h>
#include <tarel/irqflags.h>
#include <tarel/mm.h>
#include <tarel/mm_types.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>
#include <tarel/smp.h>
#include <trace/events/tlb.h>

#include "tlb_asid.h"

DEFINE_PER_CPU(struct tlb_state, cpu_tlbstate) = {
	.loaded_mm = &init_mm,
	.next_asid = 1,
	.cr4 = 0,
};

DEFINE_TRACE(tlb_flush);

extern "C" {
atomic64_t last_mm_ctx_id = ATOMIC64_INIT(1);

/* Up to 33 single-page invalidations cost less than refilling the TLB
 * after a full flush; beyond that the full flush wins. */
unsigned long tlb_single_page_flush_ceiling = 33;
}

/* The table address in CR3: bits 12 to 62. */
#define CR3_ADDR_MASK 0x7ffffffffffff000UL

static unsigned long build_cr3(pgd_t *pgd, u16 asid)
{
	bool has_pcid = static_cpu_has(X86_FEATURE_PCID);

	WARN_ON_ONCE(!has_pcid && asid != 0);
	return tlb_build_cr3(__pa(pgd), asid, has_pcid);
}

static unsigned long build_cr3_noflush(pgd_t *pgd, u16 asid)
{
	WARN_ON_ONCE(!static_cpu_has(X86_FEATURE_PCID));
	return tlb_build_cr3_noflush(__pa(pgd), asid);
}

/* With page-table isolation the user half of a slot is flushed on the way
 * back to user mode, where its PCID is live. */
static void invalidate_user_asid(u16 asid)
{
	if (!static_cpu_has(X86_FEATURE_PCID) || !static_cpu_has(X86_FEATURE_PTI))
		return;
	u16 mask = this_cpu_read(cpu_tlbstate.user_pcid_flush_mask);
	this_cpu_write(cpu_tlbstate.user_pcid_flush_mask, (u16)(mask | (1u << kern_pcid(asid))));
}

extern "C" void __flush_tlb(void)
{
	pv_mmu_ops.flush_tlb_user();
}

extern "C" void __flush_tlb_global(void)
{
	pv_mmu_ops.flush_tlb_kernel();
}

extern "C" void __flush_tlb_one_user(unsigned long addr)
{
	pv_mmu_ops.flush_tlb_one_user(addr);
}

extern "C" void load_new_mm_cr3(pgd_t *pgdir, u16 new_asid, bool need_flush)
{
	unsigned long new_mm_cr3;

	if (need_flush) {
		invalidate_user_asid(new_asid);
		new_mm_cr3 = build_cr3(pgdir, new_asid);
	} else {
		new_mm_cr3 = build_cr3_noflush(pgdir, new_asid);
	}

	/* Also orders the TLB fills of the new space after this processor
	 * joined its mask: CR3 writes serialise. */
	write_cr3(new_mm_cr3);
}

/* Temporary: tasks carry no user address space and no per-task barrier
 * request until the process code adds them; kernel threads need neither
 * the barrier nor a remembered space. */
static struct mm_struct *task_user_mm(struct task_struct *tsk)
{
	(void)tsk;
	return nullptr;
}

static bool task_wants_ibpb(struct task_struct *tsk)
{
	(void)tsk;
	return false;
}

static void indirect_branch_barrier(void)
{
	wrmsrl(MSR_IA32_PRED_CMD, PRED_CMD_IBPB);
}

/* Keep one user task from steering another's indirect branches. */
static void cond_ibpb(struct task_struct *tsk)
{
	struct mm_struct *mm = tsk ? task_user_mm(tsk) : nullptr;

	if (!mm)
		return;

	if (static_branch_likely(&switch_mm_cond_ibpb)) {
		unsigned long prev_mm = this_cpu_read(cpu_tlbstate.last_user_mm_ibpb);
		unsigned long next_mm = tlb_mangle_ibpb_request(mm, task_wants_ibpb(tsk));

		if (tlb_cond_ibpb_needed(prev_mm, next_mm))
			indirect_branch_barrier();
		this_cpu_write(cpu_tlbstate.last_user_mm_ibpb, next_mm);
	}

	if (static_branch_unlikely(&switch_mm_always_ibpb)) {
		if (this_cpu_read(cpu_tlbstate.last_user_mm) != mm) {
			indirect_branch_barrier();
			this_cpu_write(cpu_tlbstate.last_user_mm, mm);
		}
	}
}

static unsigned long current_stack_pointer(void)
{
	unsigned long sp;

	__asm__ __volatile__("mov %%rsp, %0" : "=r"(sp));
	return sp;
}

/* The kernel stack in use must stay mapped after CR3 changes: a space
 * whose top-level slot for it is still empty gets the kernel's. */
static void sync_current_stack_to_mm(struct mm_struct *mm)
{
	unsigned long sp = current_stack_pointer();
	pgd_t *pgd = pgd_offset_pgd(mm->pgd, sp);

	if (pgd_none(*pgd))
		set_pgd(pgd, *pgd_offset_k(sp));
}

static void load_mm_cr4(struct mm_struct *mm)
{
	if (static_branch_unlikely(&rdpmc_always_available_key) ||
	    atomic_read(&mm->context.perf_rdpmc_allowed))
		cr4_set_bits(X86_CR4_PCE);
	else
		cr4_clear_bits(X86_CR4_PCE);
}

static void set_ldt(const void *addr, unsigned int entries)
{
	pv_cpu_ops.set_ldt(addr, entries);
}

static void load_mm_ldt(struct mm_struct *mm)
{
	struct ldt_struct *ldt = __atomic_load_n(&mm->context.ldt, __ATOMIC_ACQUIRE);

	if (!ldt) {
		set_ldt(nullptr, 0);
		return;
	}

	if (static_cpu_has(X86_FEATURE_PTI)) {
		/* Only the two alias slots exist. */
		if (WARN_ON_ONCE((unsigned int)ldt->slot > 1)) {
			set_ldt(nullptr, 0);
			return;
		}
		set_ldt(ldt_slot_va(ldt->slot), ldt->nr_entries);
	} else {
		set_ldt(ldt->entries, ldt->nr_entries);
	}
}

static void switch_ldt(struct mm_struct *prev, struct mm_struct *next)
{
	/* Most spaces have none: skip the descriptor load. */
	if (unlikely(prev->context.ldt || next->context.ldt))
		load_mm_ldt(next);
}

extern "C" void switch_mm_irqs_off(struct mm_struct *prev, struct mm_struct *next,
				   struct task_struct *tsk)
{
	struct mm_struct *real_prev = this_cpu_read(cpu_tlbstate.loaded_mm);
	unsigned int cpu = smp_processor_id();
	struct tlb_asid_choice c;
	u64 next_tlb_gen;

	(void)prev;
	WARN_ON_ONCE(!irqs_disabled());

	this_cpu_write(cpu_tlbstate.is_lazy, false);

	if (real_prev == next) {
		/* Back from a lazy stretch on the same space: CR3 is right,
		 * and any flush it missed reached it through the mask. */
		if (WARN_ON_ONCE(next != &init_mm && !cpumask_test_cpu(cpu, mm_cpumask(next))))
			cpumask_set_cpu(cpu, mm_cpumask(next));
		return;
	}

	cond_ibpb(tsk);

	sync_current_stack_to_mm(next);

	/* Join next's mask before reading its generation: a flush request
	 * that raised the generation later sees this processor in the mask;
	 * one that raised it earlier is seen here.  The atomic bit operation
	 * is the full barrier between the two. */
	if (real_prev != &init_mm)
		cpumask_clear_cpu(cpu, mm_cpumask(real_prev));
	if (next != &init_mm)
		cpumask_set_cpu(cpu, mm_cpumask(next));
	next_tlb_gen = (u64)atomic64_read(&next->context.tlb_gen);

	struct tlb_state *ts = this_cpu_ptr(&cpu_tlbstate);
	bool has_pcid = static_cpu_has(X86_FEATURE_PCID);

	/* Only page-table isolation asks to forget the other slots. */
	if (has_pcid && ts->invalidate_other && !WARN_ON_ONCE(!static_cpu_has(X86_FEATURE_PTI)))
		tlb_clear_asid_other(ts);
	c = tlb_choose_asid(ts, has_pcid, next->context.ctx_id, next_tlb_gen);

	/* A flush handler interrupting from here on (it cannot with
	 * interrupts off, but an NMI reading the state can) sees that no
	 * space is settled. */
	this_cpu_write(cpu_tlbstate.loaded_mm, LOADED_MM_SWITCHING);
	barrier();

	if (c.need_flush) {
		this_cpu_write(cpu_tlbstate.ctxs[c.asid].ctx_id, next->context.ctx_id);
		this_cpu_write(cpu_tlbstate.ctxs[c.asid].tlb_gen, next_tlb_gen);
		load_new_mm_cr3(next->pgd, c.asid, true);
		trace_tlb_flush(TLB_FLUSH_ON_TASK_SWITCH, TLB_FLUSH_ALL);
	} else {
		load_new_mm_cr3(next->pgd, c.asid, false);
		trace_tlb_flush(TLB_FLUSH_ON_TASK_SWITCH, 0);
	}

	barrier();
	this_cpu_write(cpu_tlbstate.loaded_mm, next);
	this_cpu_write(cpu_tlbstate.loaded_mm_asid, c.asid);

	load_mm_cr4(next);
	switch_ldt(real_prev, next);
}

extern "C" void switch_mm(struct mm_struct *prev, struct mm_struct *next,
			  struct task_struct *tsk)
{
	unsigned long flags;

	local_irq_save(flags);
	switch_mm_irqs_off(prev, next, tsk);
	local_irq_restore(flags);
}

extern "C" void leave_mm(int cpu)
{
	(void)cpu;

	/* The kernel's own space has no user entries to drop; the caller's
	 * flush is already satisfied. */
	if (this_cpu_read(cpu_tlbstate.loaded_mm) == &init_mm)
		return;

	/* Only a lazily kept space may be left behind. */
	WARN_ON(!this_cpu_read(cpu_tlbstate.is_lazy));

	switch_mm(nullptr, &init_mm, nullptr);
}

extern "C" void enter_lazy_tlb(struct mm_struct *mm, struct task_struct *tsk)
{
	(void)mm;
	(void)tsk;

	if (this_cpu_read(cpu_tlbstate.loaded_mm) == &init_mm)
		return;

	this_cpu_write(cpu_tlbstate.is_lazy, true);
}

extern "C" void initialize_tlbstate_and_flush(void)
{
	struct mm_struct *mm = this_cpu_read(cpu_tlbstate.loaded_mm);
	u64 tlb_gen = (u64)atomic64_read(&init_mm.context.tlb_gen);
	unsigned long cr3 = __read_cr3();

	/* The loaded space must be what the processor runs on. */
	WARN_ON((cr3 & CR3_ADDR_MASK) != __pa(mm->pgd));

	/* PCIDs are switched on before any processor gets here. */
	WARN_ON(boot_cpu_has(X86_FEATURE_PCID) && !(cr4_read_shadow() & X86_CR4_PCIDE));

	write_cr3(build_cr3(mm->pgd, 0));

	/* Nothing user-side ran here: the first user task gets its barrier. */
	this_cpu_write(cpu_tlbstate.last_user_mm_ibpb, LAST_USER_MM_IBPB);
	this_cpu_write(cpu_tlbstate.loaded_mm_asid, (u16)0);
	this_cpu_write(cpu_tlbstate.next_asid, (u16)1);
	this_cpu_write(cpu_tlbstate.ctxs[0].ctx_id, mm->context.ctx_id);
	this_cpu_write(cpu_tlbstate.ctxs[0].tlb_gen, tlb_gen);

	for (int i = 1; i < TLB_NR_DYN_ASIDS; i++)
		this_cpu_write(cpu_tlbstate.ctxs[i].ctx_id, (u64)0);
}

/*
 * The worker of every address-space flush on this processor, interrupts
 * off.  f->new_tlb_gen is the generation the request raised the space to;
 * the space may have moved further since (a later request), in which case
 * only a full flush catches up with all of them at once.
 */
extern "C" void flush_tlb_func_common(const struct flush_tlb_info *f, bool local,
				      enum tlb_flush_reason reason)
{
	struct mm_struct *loaded_mm = this_cpu_read(cpu_tlbstate.loaded_mm);
	u16 loaded_mm_asid = this_cpu_read(cpu_tlbstate.loaded_mm_asid);

	(void)local;
	WARN_ON_ONCE(!irqs_disabled());

	if (unlikely(loaded_mm == &init_mm))
		return;

	if (this_cpu_read(cpu_tlbstate.is_lazy)) {
		/* Cheaper to stop borrowing the space than to keep it
		 * current: later requests skip this processor. */
		switch_mm_irqs_off(nullptr, &init_mm, nullptr);
		return;
	}

	u64 mm_tlb_gen = (u64)atomic64_read(&loaded_mm->context.tlb_gen);
	u64 local_tlb_gen = this_cpu_read(cpu_tlbstate.ctxs[loaded_mm_asid].tlb_gen);

	if (unlikely(local_tlb_gen == mm_tlb_gen)) {
		/* An earlier flush here already covered this request. */
		trace_tlb_flush(reason, 0);
		return;
	}

	WARN_ON_ONCE(local_tlb_gen > mm_tlb_gen);
	WARN_ON_ONCE(f->new_tlb_gen > mm_tlb_gen);

	/* A partial flush is enough only when this request is the one and
	 * only step between what this TLB holds and the space's newest. */
	if (f->end != TLB_FLUSH_ALL && f->new_tlb_gen == local_tlb_gen + 1 &&
	    f->new_tlb_gen == mm_tlb_gen) {
		for (unsigned long addr = f->start; addr < f->end; addr += PAGE_SIZE)
			__flush_tlb_one_user(addr);
		trace_tlb_flush(reason, (f->end - f->start) >> PAGE_SHIFT);
	} else {
		__flush_tlb();
		trace_tlb_flush(reason, TLB_FLUSH_ALL);
	}

	this_cpu_write(cpu_tlbstate.ctxs[loaded_mm_asid].tlb_gen, mm_tlb_gen);
}

extern "C" void flush_tlb_func_remote(void *info)
{
	const struct flush_tlb_info *f = (const struct flush_tlb_info *)info;

	inc_irq_stat(irq_tlb_count);

	/* The processor left that space since the sender looked. */
	if (f->mm && f->mm != this_cpu_read(cpu_tlbstate.loaded_mm))
		return;

	flush_tlb_func_common(f, false, TLB_REMOTE_SHOOTDOWN);
}

extern "C" void native_flush_tlb_others(const struct cpumask *cpumask,
					const struct flush_tlb_info *info)
{
	if (info->end == TLB_FLUSH_ALL)
		trace_tlb_flush(TLB_REMOTE_SEND_IPI, TLB_FLUSH_ALL);
	else
		trace_tlb_flush(TLB_REMOTE_SEND_IPI, (info->end - info->start) >> PAGE_SHIFT);

	smp_call_function_many(cpumask, flush_tlb_func_remote, (void *)info, true);
}

/* The sender of the paravirtual table when it names one, else the native
 * one. */
static void flush_tlb_others(const struct cpumask *cpumask, const struct flush_tlb_info *info)
{
	if (pv_mmu_ops.flush_tlb_others)
		pv_mmu_ops.flush_tlb_others(cpumask, info);
	else
		native_flush_tlb_others(cpumask, info);
}

extern "C" void flush_tlb_mm_range(struct mm_struct *mm, unsigned long start, unsigned long end,
				   unsigned long vmflag)
{
	struct flush_tlb_info info = { mm, 0, TLB_FLUSH_ALL, 0 };
	unsigned long flags;
	int cpu = get_cpu();

	/* Raising the generation before looking at the mask pairs with the
	 * switch, which joins the mask before reading the generation. */
	info.new_tlb_gen = (u64)atomic64_inc_return(&mm->context.tlb_gen);

	if (end != TLB_FLUSH_ALL && !(vmflag & VM_HUGETLB) &&
	    (end - start) >> PAGE_SHIFT <= tlb_single_page_flush_ceiling) {
		info.start = start;
		info.end = end;
	}

	if (mm == this_cpu_read(cpu_tlbstate.loaded_mm)) {
		local_irq_save(flags);
		flush_tlb_func_common(&info, true, TLB_LOCAL_MM_SHOOTDOWN);
		local_irq_restore(flags);
	}

	if ((unsigned int)cpumask_any_but(mm_cpumask(mm), cpu) < nr_cpu_ids)
		flush_tlb_others(mm_cpumask(mm), &info);

	put_cpu();
}

extern "C" void do_flush_tlb_all(void *info)
{
	(void)info;
	__flush_tlb_all();
}

extern "C" void flush_tlb_all(void)
{
	on_each_cpu(do_flush_tlb_all, nullptr, true);
}

static void do_kernel_range_flush(void *info)
{
	const struct flush_tlb_info *f = (const struct flush_tlb_info *)info;

	/* INVLPG drops global entries too: kernel pages are global. */
	for (unsigned long addr = f->start; addr < f->end; addr += PAGE_SIZE)
		__flush_tlb_one_kernel(addr);
}

extern "C" void flush_tlb_kernel_range(unsigned long start, unsigned long end)
{
	unsigned long ceiling_bytes;

	/* A ceiling too large to express in bytes never forces a full
	 * flush; an end below the start wraps to a huge length and does. */
	if (__builtin_mul_overflow(tlb_single_page_flush_ceiling, PAGE_SIZE, &ceiling_bytes))
		ceiling_bytes = ~0UL;

	if (end == TLB_FLUSH_ALL || end - start > ceiling_bytes) {
		on_each_cpu(do_flush_tlb_all, nullptr, true);
	} else {
		struct flush_tlb_info info = { nullptr, start, end, 0 };

		on_each_cpu(do_kernel_range_flush, &info, true);
	}
}

extern "C" void arch_tlbbatch_flush(struct arch_tlbflush_unmap_batch *batch)
{
	struct flush_tlb_info info = { nullptr, 0, TLB_FLUSH_ALL, 0 };
	int cpu = get_cpu();

	if (cpumask_test_cpu(cpu, &batch->cpumask)) {
		unsigned long flags;

		local_irq_save(flags);
		flush_tlb_func_common(&info, true, TLB_LOCAL_SHOOTDOWN);
		local_irq_restore(flags);
	}

	if ((unsigned int)cpumask_any_but(&batch->cpumask, cpu) < nr_cpu_ids)
		flush_tlb_others(&batch->cpumask, &info);

	cpumask_clear(&batch->cpumask);

	put_cpu();
}
