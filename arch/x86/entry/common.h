/* What the system-call entry and the exit work call in other subsystems,
 * and the entry functions they share with the assembly. */
#ifndef _ENTRY_COMMON_H
#define _ENTRY_COMMON_H

#include <tarel/compiler.h>
#include <tarel/seccomp.h>
#include <tarel/task_work.h>
#include <tarel/types.h>

struct pt_regs;
struct task_struct;
struct restart_block;

extern "C" {
/* Audit of the call in the task's audit context. */
void __audit_syscall_entry(int major, unsigned long a0, unsigned long a1, unsigned long a2,
			   unsigned long a3);
void __audit_syscall_exit(int success, long return_code);
/* The sys_enter and sys_exit trace events. */
void trace_sys_enter(struct pt_regs *regs, long id);
void trace_sys_exit(struct pt_regs *regs, long ret);

/* The steps of the exit loop. */
void schedule(void);
void uprobe_notify_resume(struct pt_regs *regs);
void klp_update_patch_state(struct task_struct *task);
void do_signal(struct pt_regs *regs);
void mem_cgroup_handle_over_high(void);
void blkcg_maybe_throttle_current(void);
void fire_user_return_notifiers(void);

/* The 32-bit vDSO's return point of the fast 32-bit calls in the current
 * program. */
unsigned long vdso32_landing_pad(void);

long syscall_trace_enter(struct pt_regs *regs);
void syscall_slow_exit_work(struct pt_regs *regs, u32 cached_flags);
void tracehook_report_syscall_exit(struct pt_regs *regs, int step);
void exit_to_usermode_loop(struct pt_regs *regs, u32 cached_flags);
void prepare_exit_to_usermode(struct pt_regs *regs);
void syscall_return_slowpath(struct pt_regs *regs);
void do_syscall_64(unsigned long nr, struct pt_regs *regs);
void do_int80_syscall_32(struct pt_regs *regs);
long do_fast_syscall_32(struct pt_regs *regs);
void arch_set_restart_data(struct restart_block *restart);
void kernel_thread_returned(int code);
}

/* The resume work of the exit loop, after the flag was cleared. */
static inline void tracehook_notify_resume(struct pt_regs *regs)
{
	task_work_run();
	mem_cgroup_handle_over_high();
	blkcg_maybe_throttle_current();
	/* The restartable-sequence areas come with their call, which is not
	 * built: no task registers one. */
}

/* Signals raised where they could not be sent are forced here.
 * Temporary: the signal code brings the task's record of them
 * (forced_info) and force_sig_info; until then none is ever raised. */
static inline void exit_to_usermode_forced_signal(void)
{
}

#endif
