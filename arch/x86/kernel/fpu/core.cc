/* Task FPU contexts: their life cycle (initialise, save, restore, copy at
 * fork, drop at exit, reset at exec), the register ownership the context
 * switch keeps, and kernel sections that borrow the registers.
 *
 * Registers are handled eagerly: a task with an initialized context has
 * its state in the registers whenever it runs.  All register work runs
 * with preemption off; fpu_fpregs_owner_ctx and in_kernel_fpu are touched
 * only by their own processor. */
#include <asm/fpu/api.h>
#include <asm/fpu/internal.h>
#include <asm/irq_regs.h>
#include <asm/pkeys.h>
#include <asm/ptrace.h>
#include <asm/traps.h>
#include <uapi/asm-generic/siginfo.h>
#include <tarel/export.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>
#include <tarel/string.h>

DEFINE_PER_CPU(struct fpu *, fpu_fpregs_owner_ctx);
DEFINE_PER_CPU(bool, in_kernel_fpu);

DEFINE_TRACE(x86_fpu_before_save);
DEFINE_TRACE(x86_fpu_after_save);
DEFINE_TRACE(x86_fpu_before_restore);
DEFINE_TRACE(x86_fpu_after_restore);
DEFINE_TRACE(x86_fpu_regs_activated);
DEFINE_TRACE(x86_fpu_regs_deactivated);
DEFINE_TRACE(x86_fpu_init_state);
DEFINE_TRACE(x86_fpu_activate_state);
DEFINE_TRACE(x86_fpu_dropped);
DEFINE_TRACE(x86_fpu_copy_src);
DEFINE_TRACE(x86_fpu_copy_dst);
DEFINE_TRACE(x86_fpu_xstate_check_failed);

extern "C" {
union fpregs_state init_fpstate __attribute__((aligned(64)));
EXPORT_SYMBOL_GPL(init_fpstate);
unsigned int mxcsr_feature_mask = 0xffffffffU;
}

/* --- Kernel sections --- */

static bool kernel_fpu_disabled(void)
{
	return this_cpu_read(in_kernel_fpu);
}

static bool interrupted_kernel_fpu_idle(void)
{
	return !kernel_fpu_disabled();
}

/* The interrupt came from user mode: the user's registers were saved by
 * nobody, but no kernel section can be under way either. */
static bool interrupted_user_mode(void)
{
	struct pt_regs *regs = get_irq_regs();

	return regs && user_mode(regs);
}

extern "C" bool irq_fpu_usable(void)
{
	return !in_interrupt() || interrupted_user_mode() || interrupted_kernel_fpu_idle();
}
EXPORT_SYMBOL(irq_fpu_usable);

extern "C" void kernel_fpu_disable(void)
{
	WARN_ON_ONCE(this_cpu_read(in_kernel_fpu));
	this_cpu_write(in_kernel_fpu, true);
}

extern "C" void kernel_fpu_enable(void)
{
	WARN_ON_ONCE(!this_cpu_read(in_kernel_fpu));
	this_cpu_write(in_kernel_fpu, false);
}

extern "C" void __kernel_fpu_begin(void)
{
	struct fpu *fpu = &current->thread.fpu;

	WARN_ON_ONCE(!irq_fpu_usable());
	kernel_fpu_disable();

	if (fpu->initialized) {
		/* The task's state is kept in memory while the kernel uses
		 * the registers; the end of the section loads it again. */
		copy_fpregs_to_fpstate(fpu);
	} else {
		/* Whichever context last owned these registers reloads. */
		__cpu_invalidate_fpregs_state();
	}
}
EXPORT_SYMBOL(__kernel_fpu_begin);

extern "C" void __kernel_fpu_end(void)
{
	struct fpu *fpu = &current->thread.fpu;

	if (fpu->initialized)
		copy_kernel_to_fpregs(&fpu->state);
	kernel_fpu_enable();
}
EXPORT_SYMBOL(__kernel_fpu_end);

extern "C" void kernel_fpu_begin(void)
{
	preempt_disable();
	__kernel_fpu_begin();
}
EXPORT_SYMBOL_GPL(kernel_fpu_begin);

extern "C" void kernel_fpu_end(void)
{
	__kernel_fpu_end();
	preempt_enable();
}
EXPORT_SYMBOL_GPL(kernel_fpu_end);

/* Long SIMD loops end their section where a reschedule is due, so that
 * the preemption enable lets the scheduler in, then begin a new one. */
extern "C" void kernel_fpu_resched(void)
{
	WARN_ON_ONCE(!this_cpu_read(in_kernel_fpu));

	if (should_resched(PREEMPT_OFFSET)) {
		kernel_fpu_end();
		cond_resched();
		kernel_fpu_begin();
	}
}
EXPORT_SYMBOL_GPL(kernel_fpu_resched);

/* --- Context operations --- */

extern "C" void fpu__save(struct fpu *fpu)
{
	WARN_ON_ONCE(fpu != &current->thread.fpu);

	preempt_disable();
	trace_x86_fpu_before_save(fpu);
	if (fpu->initialized)
		copy_fpregs_to_fpstate(fpu);
	trace_x86_fpu_after_save(fpu);
	preempt_enable();
}
EXPORT_SYMBOL_GPL(fpu__save);

extern "C" void fpstate_init(union fpregs_state *state)
{
	memset(state, 0, fpu_kernel_xstate_size);

	if (static_cpu_has(X86_FEATURE_XSAVES))
		state->xsave.header.xcomp_bv = XCOMP_BV_COMPACTED_FORMAT | xfeatures_mask;
	state->fxsave.cwd = 0x37f;
	state->fxsave.mxcsr = MXCSR_DEFAULT;
}
EXPORT_SYMBOL_GPL(fpstate_init);

static void fpu__init_state(struct fpu *fpu)
{
	fpstate_init(&fpu->state);
	trace_x86_fpu_init_state(fpu);
	trace_x86_fpu_activate_state(fpu);
	fpu->initialized = 1;
}

extern "C" int fpu__copy(struct fpu *dst_fpu, struct fpu *src_fpu)
{
	dst_fpu->last_cpu = ~0U;

	if (!src_fpu->initialized || !static_cpu_has(X86_FEATURE_FPU))
		return 0;

	WARN_ON_ONCE(src_fpu != &current->thread.fpu);

	/* Components the save skips as unchanged from their init state
	 * must not carry what the task record held before. */
	memset(&dst_fpu->state.xsave, 0, fpu_kernel_xstate_size);

	preempt_disable();
	/* The registers stay valid for the parent; the child's copy is
	 * loaded when it first runs (its last_cpu names no processor). */
	copy_fpregs_to_fpstate(dst_fpu);
	preempt_enable();

	trace_x86_fpu_copy_src(src_fpu);
	trace_x86_fpu_copy_dst(dst_fpu);
	return 0;
}

extern "C" void fpu__initialize(struct fpu *fpu)
{
	WARN_ON_ONCE(fpu != &current->thread.fpu);

	if (!fpu->initialized)
		fpu__init_state(fpu);
}
EXPORT_SYMBOL_GPL(fpu__initialize);

extern "C" void fpu__prepare_read(struct fpu *fpu)
{
	if (fpu == &current->thread.fpu)
		fpu__save(fpu);
	else if (!fpu->initialized)
		fpu__init_state(fpu);
}

extern "C" void fpu__prepare_write(struct fpu *fpu)
{
	/* Writing the running task's own image would be overwritten by
	 * its next save. */
	WARN_ON_ONCE(fpu == &current->thread.fpu);

	if (fpu->initialized)
		__fpu_invalidate_fpregs_state(fpu);
	else
		fpu__init_state(fpu);
}

/* Called with preemption and bottom halves off; in_kernel_fpu keeps a
 * kernel section from starting while the registers are half loaded. */
extern "C" void fpu__restore(struct fpu *fpu)
{
	fpu__initialize(fpu);

	kernel_fpu_disable();
	trace_x86_fpu_before_restore(fpu);
	fpregs_activate(fpu);
	copy_kernel_to_fpregs(&fpu->state);
	trace_x86_fpu_after_restore(fpu);
	kernel_fpu_enable();
}
EXPORT_SYMBOL_GPL(fpu__restore);

extern "C" void fpu__drop(struct fpu *fpu)
{
	preempt_disable();

	if (fpu == &current->thread.fpu && fpu->initialized) {
		/* A pending x87 exception is thrown away with the state. */
		fwait_ignore_faults();
		fpregs_deactivate(fpu);
	}
	fpu->initialized = 0;
	trace_x86_fpu_dropped(fpu);

	preempt_enable();
}

static void copy_init_fpstate_to_fpregs(void)
{
	if (use_xsave())
		copy_kernel_to_xregs(&init_fpstate.xsave, ~0ULL);
	else
		copy_kernel_to_fxregs(&init_fpstate.fxsave);

	if (boot_cpu_has(X86_FEATURE_OSPKE))
		copy_init_pkru_to_fpregs();
}

extern "C" void fpu__clear(struct fpu *fpu)
{
	WARN_ON_ONCE(fpu != &current->thread.fpu);

	fpu__drop(fpu);

	if (static_cpu_has(X86_FEATURE_FPU)) {
		preempt_disable();
		fpu__initialize(fpu);
		user_fpu_begin();
		copy_init_fpstate_to_fpregs();
		preempt_enable();
	}
}

/* The SIGFPE code of a math fault: the first pending, unmasked
 * exception in the order invalid, divide, overflow, underflow,
 * precision. */
extern "C" int fpu__exception_code(struct fpu *fpu, int trap_nr)
{
	int err;

	if (trap_nr == X86_TRAP_MF) {
		unsigned short cwd = fpu->state.fxsave.cwd;
		unsigned short swd = fpu->state.fxsave.swd;

		err = swd & ~cwd;
	} else {
		/* The MXCSR masks sit 7 bits above their flags. */
		unsigned short mxcsr = (unsigned short)fpu->state.fxsave.mxcsr;

		err = ~(mxcsr >> 7) & mxcsr;
	}

	if (err & 0x001)
		return FPE_FLTINV;
	if (err & 0x004)
		return FPE_FLTDIV;
	if (err & 0x008)
		return FPE_FLTOVF;
	if (err & 0x012)
		return FPE_FLTUND;
	if (err & 0x020)
		return FPE_FLTRES;
	/* A spurious fault: nothing pending is unmasked. */
	return 0;
}

/* --- The context switch's halves --- */

extern "C" void switch_fpu_prepare(struct fpu *old_fpu, int cpu)
{
	if (static_cpu_has(X86_FEATURE_FPU) && old_fpu->initialized) {
		if (!copy_fpregs_to_fpstate(old_fpu))
			old_fpu->last_cpu = ~0U;
		else
			old_fpu->last_cpu = (unsigned int)cpu;
		trace_x86_fpu_regs_deactivated(old_fpu);
	} else {
		old_fpu->last_cpu = ~0U;
	}
}

/* A task without a context leaves the registers to whoever owns them. */
extern "C" void switch_fpu_finish(struct fpu *new_fpu, int cpu)
{
	if (!static_cpu_has(X86_FEATURE_FPU) || !new_fpu->initialized)
		return;
	if (!fpregs_state_valid(new_fpu, (unsigned int)cpu))
		copy_kernel_to_fpregs(&new_fpu->state);
	fpregs_activate(new_fpu);
}
