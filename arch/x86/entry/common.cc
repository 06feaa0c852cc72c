/* System-call dispatch and the work that runs before every return to user
 * mode.
 *
 * The entry stubs (entry_64.S, entry_64_compat.S) build the register frame
 * with ax = -ENOSYS and orig_ax = the caller's number, and call the
 * dispatchers here with interrupts off.  A dispatcher enables interrupts,
 * takes the slow entry path when the thread has entry work, calls the
 * table's entry (a number out of range leaves -ENOSYS) and ends in
 * syscall_return_slowpath, which disables interrupts again and runs
 * prepare_exit_to_usermode: the exit loop (rescheduling, signals, resume
 * work) runs with interrupts on inside each round and leaves with them
 * off, so that work raised after the last check sends an interrupt whose
 * own return runs this again.
 *
 * Everything runs on the entering processor in the calling task. */

#define MODULE_PARAM_PREFIX "syscall."

#include <asm/irqflags.h>
#include <asm/nospec-branch.h>
#include <asm/ptrace.h>
#include <asm/smap.h>
#include <asm/syscall.h>
#include <asm/thread_info.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/irqflags.h>
#include <tarel/jump_label.h>
#include <tarel/kstrtox.h>
#include <tarel/moduleparam.h>
#include <tarel/printk.h>
#include <tarel/percpu-defs.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>
#include <tarel/sprintf.h>
#include <tarel/syscalls.h>
#include <tarel/uaccess.h>

#include "common.h"

/* Audit architecture tags (the ELF machine with the 64-bit and
 * little-endian marks). */
#define AUDIT_ARCH_I386 0x40000003U
#define AUDIT_ARCH_X86_64 0xc000003eU

DEFINE_STATIC_KEY_FALSE(x32_enabled_skey);

namespace {

struct thread_info *current_ti(void)
{
	return &current->thread_info;
}

/* An index below size, or 0 when a mispredicted bound check would let a
 * larger one through speculatively: no branch to mispredict. */
unsigned long array_index_nospec(unsigned long index, unsigned long size)
{
	unsigned long mask;

	__asm__ __volatile__("cmp %1, %2; sbb %0, %0" : "=r"(mask) : "g"(size), "r"(index) : "cc");
	return index & mask;
}

bool in_ia32_syscall(void)
{
	return current_ti()->status & TS_COMPAT;
}

/* Reports a system call's entry to a tracer: non-zero when the call must
 * not run.  Temporary: nothing traces a task yet (ptrace comes later), so
 * there is no report and no stop. */
int tracehook_report_syscall_entry(struct pt_regs *regs)
{
	return 0;
}

} // namespace

extern "C" {

/* The slow entry path: the number to dispatch, or -1 to skip the call. */
long syscall_trace_enter(struct pt_regs *regs)
{
	u32 arch = in_ia32_syscall() ? AUDIT_ARCH_I386 : AUDIT_ARCH_X86_64;
	unsigned long work = READ_ONCE(current_ti()->flags);
	bool emulated = work & _TIF_SYSCALL_EMU;
	long ret = 0;

	if (emulated || (work & _TIF_SYSCALL_TRACE)) {
		if (tracehook_report_syscall_entry(regs) || emulated)
			return -1L;
	}

	if (work & _TIF_SECCOMP) {
		struct seccomp_data sd = {};

		sd.nr = (int)regs->orig_ax;
		sd.arch = arch;
		sd.instruction_pointer = regs->ip;
		if (arch == AUDIT_ARCH_X86_64) {
			sd.args[0] = regs->di;
			sd.args[1] = regs->si;
			sd.args[2] = regs->dx;
			sd.args[3] = regs->r10;
			sd.args[4] = regs->r8;
			sd.args[5] = regs->r9;
		} else {
			sd.args[0] = regs->bx;
			sd.args[1] = regs->cx;
			sd.args[2] = regs->dx;
			sd.args[3] = regs->si;
			sd.args[4] = regs->di;
			sd.args[5] = regs->bp;
		}
		ret = __secure_computing(&sd);
		if (ret == -1)
			return ret;
	}

	if (READ_ONCE(current_ti()->flags) & _TIF_SYSCALL_TRACEPOINT)
		trace_sys_enter(regs, regs->orig_ax);

	if (unlikely(current->audit_context)) {
		if (arch == AUDIT_ARCH_X86_64)
			__audit_syscall_entry((int)regs->orig_ax, regs->di, regs->si, regs->dx,
					      regs->r10);
		else
			__audit_syscall_entry((int)regs->orig_ax, regs->bx, regs->cx, regs->dx,
					      regs->si);
	}

	return ret ?: (long)regs->orig_ax;
}

/* Reports a system call's exit to a tracer (step: single-stepping, which
 * forces SIGTRAP instead).  Temporary: nothing traces a task yet. */
void tracehook_report_syscall_exit(struct pt_regs *regs, int step)
{
}

void syscall_slow_exit_work(struct pt_regs *regs, u32 cached_flags)
{
	bool step;

	if (unlikely(current->audit_context)) {
		/* -4095..-1 are errors; everything else succeeded. */
		__audit_syscall_exit(regs->ax > (unsigned long)-4096 ? 0 : 1, (long)regs->ax);
	}
	if (cached_flags & _TIF_SYSCALL_TRACEPOINT)
		trace_sys_exit(regs, regs->ax);

	step = (cached_flags & (_TIF_SINGLESTEP | _TIF_SYSCALL_EMU)) == _TIF_SINGLESTEP;
	if (step || (cached_flags & _TIF_SYSCALL_TRACE))
		tracehook_report_syscall_exit(regs, step);
}

/*
 * Until no exit work is left: each round runs, with interrupts on, the
 * steps the flags read at its top ask for, in this order; the flags are
 * read again with interrupts off at its end.
 */
void exit_to_usermode_loop(struct pt_regs *regs, u32 cached_flags)
{
	for (;;) {
		local_irq_enable();

		if (cached_flags & _TIF_NEED_RESCHED_MASK)
			schedule();
		exit_to_usermode_forced_signal();
		if (cached_flags & _TIF_UPROBE)
			uprobe_notify_resume(regs);
		if (cached_flags & _TIF_PATCH_PENDING)
			klp_update_patch_state(current);
		/* Signals: before the resume work, which may depend on them. */
		if (cached_flags & _TIF_SIGPENDING)
			do_signal(regs);
		if (cached_flags & _TIF_NOTIFY_RESUME) {
			clear_tsk_thread_flag(current, TIF_NOTIFY_RESUME);
			tracehook_notify_resume(regs);
		}
		if (cached_flags & _TIF_USER_RETURN_NOTIFY)
			fire_user_return_notifiers();

		local_irq_disable();
		cached_flags = (u32)READ_ONCE(current_ti()->flags);
		if (!(cached_flags & EXIT_TO_USERMODE_LOOP_FLAGS))
			break;
	}
}

/* Called with interrupts off; returns with them off. */
void prepare_exit_to_usermode(struct pt_regs *regs)
{
	struct thread_info *ti = current_ti();
	u32 cached_flags;

	/* Kernel addresses allowed in user accesses must never outlive the
	 * kernel code that allowed them. */
	if (unlikely(test_ti_thread_flag(ti, TIF_FSCHECK))) {
		if (!segment_eq(get_fs(), USER_DS)) {
			pr_err("Invalid address limit on user-mode return\n");
			BUG();
		}
		clear_ti_thread_flag(ti, TIF_FSCHECK);
	}

	cached_flags = (u32)READ_ONCE(ti->flags);
	if (unlikely(cached_flags & EXIT_TO_USERMODE_LOOP_FLAGS))
		exit_to_usermode_loop(regs, cached_flags);

	/* After signal handling: restarting a call looks at the compat bit. */
	ti->status &= ~(TS_COMPAT | TS_I386_REGS_POKED);

#ifndef TAREL_HOSTED
	if (static_branch_unlikely(&mds_user_clear))
		mds_clear_cpu_buffers();
#endif
}

/* The exit work of a system call; also the user half of ret_from_fork. */
void syscall_return_slowpath(struct pt_regs *regs)
{
	u32 cached_flags = (u32)READ_ONCE(current_ti()->flags);

	if (unlikely(cached_flags & _TIF_WORK_SYSCALL_EXIT))
		syscall_slow_exit_work(regs, cached_flags);
	local_irq_disable();
	prepare_exit_to_usermode(regs);
}

/* A 64-bit or x32 call: nr is the caller's whole rax. */
__visible void do_syscall_64(unsigned long nr, struct pt_regs *regs)
{
	local_irq_enable();
	if (READ_ONCE(current_ti()->flags) & _TIF_WORK_SYSCALL_ENTRY)
		nr = (unsigned long)syscall_trace_enter(regs);

	if (likely(!static_branch_unlikely(&x32_enabled_skey))) {
		/* Only the low 32 bits count; the x32 slots are out of reach. */
		unsigned long nr32 = (u32)nr;

		if (likely(nr32 <= __NR_x64_max)) {
			nr32 = array_index_nospec(nr32, __NR_x64_max + 1);
			regs->ax = sys_call_table[nr32](regs);
		}
	} else {
		/* An x32 caller marks its number with bit 30, which its
		 * entries find in orig_ax. */
		nr &= ~__X32_SYSCALL_BIT;
		if (likely(nr <= __NR_syscall_max)) {
			nr = array_index_nospec(nr, NR_syscalls);
			regs->ax = sys_call_table[nr](regs);
		}
	}
	syscall_return_slowpath(regs);
}

/* The 32-bit dispatch; interrupts are on. */
static __always_inline void do_syscall_32_irqs_on(struct pt_regs *regs)
{
	struct thread_info *ti = current_ti();
	unsigned long nr = (u32)regs->orig_ax;

	ti->status |= TS_COMPAT;
	if (READ_ONCE(ti->flags) & _TIF_WORK_SYSCALL_ENTRY)
		nr = (u32)syscall_trace_enter(regs);
	if (likely(nr <= __NR_ia32_syscall_max)) {
		nr = array_index_nospec(nr, IA32_NR_syscalls);
		regs->ax = ia32_sys_call_table[nr](regs);
	}
	syscall_return_slowpath(regs);
}

__visible void do_int80_syscall_32(struct pt_regs *regs)
{
	local_irq_enable();
	do_syscall_32_irqs_on(regs);
}

/*
 * SYSENTER and 32-bit SYSCALL: both lose the caller's return address, so
 * the call returns to the landing pad of the program's 32-bit vDSO, as if
 * it had been int $0x80 there.  The vDSO stub left the sixth argument
 * (ebp) on the user stack.  Non-zero: the stub may return with SYSRETL.
 */
__visible long do_fast_syscall_32(struct pt_regs *regs)
{
	unsigned long landing_pad = vdso32_landing_pad();
	u32 arg6;
	int res;

	regs->ip = landing_pad;

	local_irq_enable();
	stac();
	res = __get_user(arg6, (u32 __user *)(unsigned long)(u32)regs->sp);
	clac();
	if (res) {
		local_irq_disable();
		regs->ax = -EFAULT;
		prepare_exit_to_usermode(regs);
		return 0;
	}
	regs->bp = (regs->bp & ~0xffffffffUL) | arg6;

	do_syscall_32_irqs_on(regs);

	return regs->cs == __USER32_CS && regs->ss == __USER_DS && regs->ip == landing_pad &&
	       (regs->flags & (X86_EFLAGS_RF | X86_EFLAGS_TF)) == 0;
}

/* The user stack pointer while the 64-bit SYSCALL entry switches stacks. */
DEFINE_PER_CPU(unsigned long, rsp_scratch);

/* ret_from_fork: a kernel thread's function returned.  After loading a
 * program the task leaves for user mode; a thread that loaded none has no
 * user mode to go to, and ends with the function's result. */
__visible void kernel_thread_returned(int code)
{
	if (!current->mm)
		do_exit(code);
}

/* Where a 32-bit restart goes: the thread status remembers whether the
 * interrupted call was a 32-bit one. */
void arch_set_restart_data(struct restart_block *restart)
{
	struct thread_info *ti = current_ti();

	if (ti->status & TS_COMPAT)
		ti->status |= TS_COMPAT_RESTART;
	else
		ti->status &= ~TS_COMPAT_RESTART;
}

/* "syscall.x32": x32 calls can be switched on, never off again. */
static int x32_param_set(const char *val, const struct kernel_param *p)
{
	bool enabled;
	int ret = kstrtobool(val, &enabled);

	if (ret)
		return ret;
	if (enabled && !static_key_enabled(&x32_enabled_skey)) {
		static_branch_enable(&x32_enabled_skey);
		pr_info("Enabled x32 syscalls\n");
	}
	return 0;
}

static int x32_param_get(char *buffer, const struct kernel_param *p)
{
	return sprintf(buffer, "%c\n", static_key_enabled(&x32_enabled_skey) ? 'Y' : 'N');
}

static const struct kernel_param_ops x32_param_ops = {
	.set = x32_param_set,
	.get = x32_param_get,
};

} /* extern "C" */

module_param_cb(x32, &x32_param_ops, NULL, 0444);
