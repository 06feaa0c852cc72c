/* Per-task processor modes that follow the task over context switches:
 * the TSC and CPUID instructions made to fault, and the speculation
 * controls (store-bypass and indirect-branch speculation), plus the slow
 * path of the switch that applies them.
 *
 * A mode flag of the running task changes only with preemption off, so
 * that the processor's state (CR4, MSR shadows) changes with it.  The
 * store-bypass state shared by the threads of an AMD core is changed only
 * under its raw lock; local_state keeps a processor from counting itself
 * twice. */
#include <asm/cpufeature.h>
#include <asm/msr.h>
#include <asm/msr-index.h>
#include <asm/nospec-branch.h>
#include <asm/processor-flags.h>
#include <asm/spec_ctrl.h>
#include <asm/task_modes.h>
#include <asm/tlbflush.h>
#include <asm/topology.h>
#include <tarel/bitops.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/irqflags.h>
#include <tarel/jump_label.h>
#include <tarel/percpu-defs.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>
#include <tarel/smp.h>
#include <tarel/string.h>
#include <tarel/spinlock.h>
#include <tarel/uaccess.h>

DECLARE_PER_CPU(u64, msr_misc_features_shadow);

static bool test_thread_flag(int flag)
{
	return test_ti_thread_flag(current_thread_info(), flag);
}

/* --- The TSC mode --- */

extern "C" void disable_TSC(void)
{
	preempt_disable();
	if (!test_and_set_ti_thread_flag(current_thread_info(), TIF_NOTSC)) {
		unsigned long flags;

		/* Reading the TSC in user mode now faults. */
		local_irq_save(flags);
		cr4_set_bits(X86_CR4_TSD);
		local_irq_restore(flags);
	}
	preempt_enable();
}

static void enable_TSC(void)
{
	preempt_disable();
	if (test_and_clear_ti_thread_flag(current_thread_info(), TIF_NOTSC)) {
		unsigned long flags;

		local_irq_save(flags);
		cr4_clear_bits(X86_CR4_TSD);
		local_irq_restore(flags);
	}
	preempt_enable();
}

extern "C" int get_tsc_mode(unsigned long adr)
{
	unsigned int val;

	if (test_thread_flag(TIF_NOTSC))
		val = PR_TSC_SIGSEGV;
	else
		val = PR_TSC_ENABLE;
	return put_user(val, (unsigned int __user *)adr);
}

extern "C" int set_tsc_mode(unsigned int val)
{
	if (val == PR_TSC_SIGSEGV)
		disable_TSC();
	else if (val == PR_TSC_ENABLE)
		enable_TSC();
	else
		return -EINVAL;
	return 0;
}

/* --- The CPUID mode --- */

extern "C" void set_cpuid_faulting(bool on)
{
	u64 msrval = this_cpu_read(msr_misc_features_shadow);

	msrval &= ~MSR_MISC_FEATURES_ENABLES_CPUID_FAULT;
	msrval |= (u64)on << MSR_MISC_FEATURES_ENABLES_CPUID_FAULT_BIT;
	this_cpu_write(msr_misc_features_shadow, msrval);
	wrmsrl(MSR_MISC_FEATURES_ENABLES, msrval);
}

static void disable_cpuid(void)
{
	preempt_disable();
	if (!test_and_set_ti_thread_flag(current_thread_info(), TIF_NOCPUID))
		set_cpuid_faulting(true);
	preempt_enable();
}

extern "C" void enable_cpuid(void)
{
	preempt_disable();
	if (test_and_clear_ti_thread_flag(current_thread_info(), TIF_NOCPUID))
		set_cpuid_faulting(false);
	preempt_enable();
}

extern "C" int get_cpuid_mode(void)
{
	return !test_thread_flag(TIF_NOCPUID);
}

extern "C" int set_cpuid_mode(struct task_struct *task, unsigned long cpuid_enabled)
{
	if (!boot_cpu_has(X86_FEATURE_CPUID_FAULT))
		return -ENODEV;

	if (cpuid_enabled)
		enable_cpuid();
	else
		disable_cpuid();
	return 0;
}

/* A new program may use CPUID again; the TSC mode is kept. */
extern "C" void arch_setup_new_exec(void)
{
	if (test_thread_flag(TIF_NOCPUID))
		enable_cpuid();
}

/* --- Speculation control --- */

/* Bit 0 of local_state: this processor has store bypass disabled. */
#define LSTATE_SSB 0

struct ssb_state {
	struct ssb_state *shared_state;
	raw_spinlock_t lock;
	unsigned int disable_state; /* siblings that have it disabled */
	unsigned long local_state;
};

static DEFINE_PER_CPU(struct ssb_state, ssb_state);

extern "C" void speculative_store_bypass_ht_init(void)
{
	struct ssb_state *st = this_cpu_ptr(&ssb_state);
	unsigned int this_cpu = (unsigned int)smp_processor_id();
	unsigned int cpu;

	st->local_state = 0;

	/* A processor that comes up again keeps its link. */
	if (st->shared_state)
		return;

	raw_spin_lock_init(&st->lock);

	/* The first sibling already up shares its state. */
	for_each_cpu(cpu, topology_sibling_cpumask(this_cpu)) {
		if (cpu == this_cpu)
			continue;
		if (!per_cpu(ssb_state, cpu).shared_state)
			continue;
		st->shared_state = per_cpu(ssb_state, cpu).shared_state;
		return;
	}

	/* The first one of its core: its own state is the shared one. */
	st->shared_state = st;
}

static u64 ssbd_tif_to_spec_ctrl(unsigned long tifn)
{
	return (tifn & _TIF_SSBD) >> (TIF_SSBD - SPEC_CTRL_SSBD_SHIFT);
}

static u64 stibp_tif_to_spec_ctrl(unsigned long tifn)
{
	return (tifn & _TIF_SPEC_IB) >> (TIF_SPEC_IB - SPEC_CTRL_STIBP_SHIFT);
}

static u64 ssbd_tif_to_amd_ls_cfg(unsigned long tifn)
{
	return (tifn & _TIF_SSBD) ? x86_amd_ls_cfg_ssbd_mask : 0ULL;
}

/* The load-store configuration register is one per core on Zen: it
 * changes only for the first sibling that disables store bypass and the
 * last one that enables it again. */
static void amd_set_core_ssb_state(unsigned long tifn)
{
	struct ssb_state *st = this_cpu_ptr(&ssb_state);
	u64 msr = x86_amd_ls_cfg_base;

	if (!static_cpu_has(X86_FEATURE_ZEN)) {
		msr |= ssbd_tif_to_amd_ls_cfg(tifn);
		wrmsrl(MSR_AMD64_LS_CFG, msr);
		return;
	}

	if (tifn & _TIF_SSBD) {
		if (__test_and_set_bit(LSTATE_SSB, &st->local_state))
			return;

		msr |= x86_amd_ls_cfg_ssbd_mask;

		raw_spin_lock(&st->shared_state->lock);
		if (!st->shared_state->disable_state)
			wrmsrl(MSR_AMD64_LS_CFG, msr);
		st->shared_state->disable_state++;
		raw_spin_unlock(&st->shared_state->lock);
	} else {
		if (!__test_and_clear_bit(LSTATE_SSB, &st->local_state))
			return;

		raw_spin_lock(&st->shared_state->lock);
		st->shared_state->disable_state--;
		if (!st->shared_state->disable_state)
			wrmsrl(MSR_AMD64_LS_CFG, msr);
		raw_spin_unlock(&st->shared_state->lock);
	}
}

static void amd_set_ssb_virt_state(unsigned long tifn)
{
	wrmsrl(MSR_AMD64_VIRT_SPEC_CTRL, ssbd_tif_to_spec_ctrl(tifn));
}

/* Interrupts off: brings the speculation controls from what tifp asked
 * to what tifn asks. */
extern "C" void __speculation_ctrl_update(unsigned long tifp, unsigned long tifn)
{
	unsigned long tif_diff = tifp ^ tifn;
	u64 msr = x86_spec_ctrl_base;
	bool updmsr = false;

	if (tif_diff & _TIF_SSBD) {
		if (static_cpu_has(X86_FEATURE_VIRT_SSBD)) {
			amd_set_ssb_virt_state(tifn);
		} else if (static_cpu_has(X86_FEATURE_LS_CFG_SSBD)) {
			amd_set_core_ssb_state(tifn);
		} else if (static_cpu_has(X86_FEATURE_SPEC_CTRL_SSBD) ||
			   static_cpu_has(X86_FEATURE_AMD_SSBD)) {
			msr |= ssbd_tif_to_spec_ctrl(tifn);
			updmsr = true;
		}
	}

	/* Only tasks that asked for it get STIBP under the conditional
	 * protection. */
	if (static_branch_unlikely(&switch_to_cond_stibp)) {
		updmsr |= !!(tif_diff & _TIF_SPEC_IB);
		msr |= stibp_tif_to_spec_ctrl(tifn);
	}

	if (updmsr)
		update_spec_ctrl_cond(msr);
}

extern "C" unsigned long speculation_ctrl_update_tif(struct task_struct *tsk)
{
	if (test_and_clear_tsk_thread_flag(tsk, TIF_SPEC_FORCE_UPDATE)) {
		if (task_spec_ssb_disable(tsk))
			set_tsk_thread_flag(tsk, TIF_SSBD);
		else
			clear_tsk_thread_flag(tsk, TIF_SSBD);

		if (task_spec_ib_disable(tsk))
			set_tsk_thread_flag(tsk, TIF_SPEC_IB);
		else
			clear_tsk_thread_flag(tsk, TIF_SPEC_IB);
	}
	return task_thread_info(tsk)->flags;
}

/* Every bit counts as changed. */
extern "C" void speculation_ctrl_update(unsigned long tif)
{
	unsigned long flags;

	local_irq_save(flags);
	__speculation_ctrl_update(~tif, tif);
	local_irq_restore(flags);
}

extern "C" void speculation_ctrl_update_current(void)
{
	preempt_disable();
	speculation_ctrl_update(speculation_ctrl_update_tif(current));
	preempt_enable();
}

/* --- The switch's slow path --- */

/* Copies the next task's I/O permission bitmap into this processor's
 * task-state segment, or closes the previous one's ports.  Nothing gives
 * a task a bitmap yet (I/O permissions come with their system calls). */
static void switch_to_bitmap(struct thread_struct *prev, struct thread_struct *next,
			     unsigned long tifp, unsigned long tifn)
{
	struct tss_struct *tss = this_cpu_ptr(&cpu_tss_rw);

	if (tifn & _TIF_IO_BITMAP) {
		unsigned int max = prev->io_bitmap_max > next->io_bitmap_max ? prev->io_bitmap_max
									    : next->io_bitmap_max;

		memcpy(tss->io_bitmap, next->io_bitmap_ptr, max);
	} else if (tifp & _TIF_IO_BITMAP) {
		memset(tss->io_bitmap, 0xff, prev->io_bitmap_max);
	}
}

/* The user-return notifiers are per processor: the flag moves with it. */
static void propagate_user_return_notify(struct task_struct *prev, struct task_struct *next)
{
	if (test_tsk_thread_flag(prev, TIF_USER_RETURN_NOTIFY)) {
		clear_tsk_thread_flag(prev, TIF_USER_RETURN_NOTIFY);
		set_tsk_thread_flag(next, TIF_USER_RETURN_NOTIFY);
	}
}

/* Branch trapping follows the next task's block-step flag. */
static void switch_block_step(unsigned long tifn)
{
	u64 debugctl;

	rdmsrl(MSR_IA32_DEBUGCTLMSR, debugctl);
	debugctl &= ~DEBUGCTLMSR_BTF;
	if (tifn & _TIF_BLOCKSTEP)
		debugctl |= DEBUGCTLMSR_BTF;
	wrmsrl(MSR_IA32_DEBUGCTLMSR, debugctl);
}

static void cr4_toggle_bits_irqsoff(unsigned long mask)
{
	unsigned long cr4 = this_cpu_read(cpu_tlbstate.cr4);

	__cr4_set(cr4 ^ mask);
}

/* Interrupts off, from __switch_to. */
extern "C" void __switch_to_xtra(struct task_struct *prev_p, struct task_struct *next_p)
{
	struct thread_struct *prev = &prev_p->thread;
	struct thread_struct *next = &next_p->thread;
	unsigned long tifp = task_thread_info(prev_p)->flags;
	unsigned long tifn = task_thread_info(next_p)->flags;

	switch_to_bitmap(prev, next, tifp, tifn);
	propagate_user_return_notify(prev_p, next_p);

	if ((tifp | tifn) & _TIF_BLOCKSTEP)
		switch_block_step(tifn);

	if ((tifp ^ tifn) & _TIF_NOTSC)
		cr4_toggle_bits_irqsoff(X86_CR4_TSD);

	if ((tifp ^ tifn) & _TIF_NOCPUID)
		set_cpuid_faulting(!!(tifn & _TIF_NOCPUID));

	if (likely(!((tifp | tifn) & _TIF_SPEC_FORCE_UPDATE))) {
		__speculation_ctrl_update(tifp, tifn);
	} else {
		speculation_ctrl_update_tif(prev_p);
		tifn = speculation_ctrl_update_tif(next_p);
		/* Force the next task's whole state. */
		__speculation_ctrl_update(~tifn, tifn);
	}
}

/* --- arch_prctl for 32-bit and 64-bit callers --- */

extern "C" long do_arch_prctl_common(struct task_struct *task, int option, unsigned long cpuid_enabled)
{
	switch (option) {
	case ARCH_GET_CPUID:
		return get_cpuid_mode();
	case ARCH_SET_CPUID:
		return set_cpuid_mode(task, cpuid_enabled);
	}
	return -EINVAL;
}
