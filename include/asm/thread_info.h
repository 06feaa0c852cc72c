/* The low-level part of a task that the entry code and the scheduler test
 * on every return: the thread-information flag word, the status word and
 * the count of sections that defer lazy preemption.  It is the first
 * member of task_struct, so the task's address is also its address. */
#ifndef _ASM_X86_THREAD_INFO_H
#define _ASM_X86_THREAD_INFO_H

#include <tarel/types.h>

struct thread_info {
	unsigned long flags; /* TIF_* bits, changed with atomic bit operations */
	u32 status;          /* TS_* bits, only touched by the task itself */
	int preempt_lazy_count;
};

/* Bits of thread_info.flags. */
#define TIF_SYSCALL_TRACE 0       /* system-call tracing */
#define TIF_NOTIFY_RESUME 1       /* work to do before the return to user mode */
#define TIF_SIGPENDING 2          /* a signal is pending */
#define TIF_NEED_RESCHED 3        /* rescheduling is due */
#define TIF_SINGLESTEP 4          /* reenable single-step on the return to user mode */
#define TIF_SSBD 5                /* speculative store bypass disabled */
#define TIF_SYSCALL_EMU 6         /* system-call emulation for a tracer */
#define TIF_SYSCALL_AUDIT 7       /* system-call auditing */
#define TIF_SECCOMP 8             /* secure computing */
#define TIF_SPEC_IB 9             /* indirect-branch speculation restricted */
#define TIF_SPEC_FORCE_UPDATE 10  /* recompute speculation control at the next switch */
#define TIF_USER_RETURN_NOTIFY 11 /* user-return notifiers registered on this processor */
#define TIF_UPROBE 12             /* breakpointed or single-stepping */
#define TIF_PATCH_PENDING 13      /* a live-patch transition is pending */
#define TIF_NOCPUID 15            /* CPUID faults */
#define TIF_NOTSC 16              /* TSC reads fault */
#define TIF_IA32 17               /* 32-bit task */
#define TIF_NEED_RESCHED_LAZY 18  /* a lazy reschedule is due */
#define TIF_NOHZ 19               /* context tracking wants the slow entry path */
#define TIF_MEMDIE 20             /* out-of-memory victim */
#define TIF_POLLING_NRFLAG 21     /* idle task polling its flag word */
#define TIF_IO_BITMAP 22          /* has an I/O permission bitmap */
#define TIF_FORCED_TF 24          /* single-step set the trap flag */
#define TIF_BLOCKSTEP 25          /* single-step on branches */
#define TIF_LAZY_MMU_UPDATES 27   /* paravirtual lazy page-table updates */
#define TIF_SYSCALL_TRACEPOINT 28 /* system-call tracepoints */
#define TIF_ADDR32 29             /* 32-bit address space limit */
#define TIF_X32 30                /* x32 task */
#define TIF_FSCHECK 31            /* check the address limit on the way out */

#define _TIF_SYSCALL_TRACE (1UL << TIF_SYSCALL_TRACE)
#define _TIF_NOTIFY_RESUME (1UL << TIF_NOTIFY_RESUME)
#define _TIF_SINGLESTEP (1UL << TIF_SINGLESTEP)
#define _TIF_SYSCALL_EMU (1UL << TIF_SYSCALL_EMU)
#define _TIF_SYSCALL_AUDIT (1UL << TIF_SYSCALL_AUDIT)
#define _TIF_SECCOMP (1UL << TIF_SECCOMP)
#define _TIF_USER_RETURN_NOTIFY (1UL << TIF_USER_RETURN_NOTIFY)
#define _TIF_UPROBE (1UL << TIF_UPROBE)
#define _TIF_PATCH_PENDING (1UL << TIF_PATCH_PENDING)
#define _TIF_NOHZ (1UL << TIF_NOHZ)
#define _TIF_SYSCALL_TRACEPOINT (1UL << TIF_SYSCALL_TRACEPOINT)
#define _TIF_FSCHECK (1UL << TIF_FSCHECK)
#define _TIF_NEED_RESCHED (1UL << TIF_NEED_RESCHED)
#define _TIF_NEED_RESCHED_LAZY (1UL << TIF_NEED_RESCHED_LAZY)
#define _TIF_POLLING_NRFLAG (1UL << TIF_POLLING_NRFLAG)
#define _TIF_SIGPENDING (1UL << TIF_SIGPENDING)

/* The system-call entry's slow path (tracing, emulation, audit, seccomp,
 * context tracking, trace events), the exit's (tracing, single-step,
 * audit, trace events), the work of the loop before every return to user
 * mode, and rescheduling of either kind. */
#define _TIF_WORK_SYSCALL_ENTRY 0x100801c1UL
#define _TIF_WORK_SYSCALL_EXIT 0x10000091UL
#define EXIT_TO_USERMODE_LOOP_FLAGS 0x4380eUL
#define _TIF_NEED_RESCHED_MASK 0x40008UL

static_assert(_TIF_WORK_SYSCALL_ENTRY == (_TIF_SYSCALL_TRACE | _TIF_SYSCALL_EMU | _TIF_SYSCALL_AUDIT |
					 _TIF_SECCOMP | _TIF_NOHZ | _TIF_SYSCALL_TRACEPOINT),
	      "entry work");
static_assert(_TIF_WORK_SYSCALL_EXIT == (_TIF_SYSCALL_TRACE | _TIF_SINGLESTEP | _TIF_SYSCALL_AUDIT |
					_TIF_SYSCALL_TRACEPOINT),
	      "exit work");
static_assert(EXIT_TO_USERMODE_LOOP_FLAGS ==
		      (_TIF_NOTIFY_RESUME | _TIF_SIGPENDING | _TIF_NEED_RESCHED |
		       _TIF_USER_RETURN_NOTIFY | _TIF_UPROBE | _TIF_PATCH_PENDING | _TIF_NEED_RESCHED_LAZY),
	      "exit-loop work");
static_assert(_TIF_NEED_RESCHED_MASK == (_TIF_NEED_RESCHED | _TIF_NEED_RESCHED_LAZY), "reschedule");

/* Bits of thread_info.status. */
#define TS_COMPAT 0x0002          /* a 32-bit system call is in progress */
#define TS_I386_REGS_POKED 0x0004 /* a 32-bit tracer wrote the registers */
#define TS_COMPAT_RESTART 0x0008  /* the call to restart was a 32-bit one */

/* The switch takes its slow path when the next task has any of these
 * (TIF_SSBD, TIF_SPEC_IB, TIF_SPEC_FORCE_UPDATE, TIF_NOCPUID, TIF_NOTSC,
 * TIF_IO_BITMAP, TIF_BLOCKSTEP), or the previous one has them or the
 * user-return notifier bit. */
#define _TIF_WORK_CTXSW_NEXT 0x2418620UL
#define _TIF_WORK_CTXSW_PREV 0x2418e20UL

static __always_inline void set_ti_thread_flag(struct thread_info *ti, int flag)
{
	__atomic_fetch_or(&ti->flags, 1UL << flag, __ATOMIC_SEQ_CST);
}

static __always_inline void clear_ti_thread_flag(struct thread_info *ti, int flag)
{
	__atomic_fetch_and(&ti->flags, ~(1UL << flag), __ATOMIC_SEQ_CST);
}

static __always_inline bool test_ti_thread_flag(const struct thread_info *ti, int flag)
{
	return (__atomic_load_n(&ti->flags, __ATOMIC_RELAXED) >> flag) & 1;
}

static __always_inline bool test_and_set_ti_thread_flag(struct thread_info *ti, int flag)
{
	return (__atomic_fetch_or(&ti->flags, 1UL << flag, __ATOMIC_SEQ_CST) >> flag) & 1;
}

static __always_inline bool test_and_clear_ti_thread_flag(struct thread_info *ti, int flag)
{
	return (__atomic_fetch_and(&ti->flags, ~(1UL << flag), __ATOMIC_SEQ_CST) >> flag) & 1;
}

#endif
