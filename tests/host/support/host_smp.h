/* Threads as processors in host tests (support/smp.cc).
 *
 * The main thread is processor 0 and runs init_task.  Any other thread is
 * given a processor number, a per-CPU copy and a task of its own when it
 * first needs one; a test that wants to choose them calls
 * tarel_host_become_cpu at the start of the thread.  Per-CPU variables
 * then behave as on a machine: this_cpu_* reaches the thread's copy and
 * per_cpu(var, cpu) any processor's. */
#ifndef TAREL_HOST_SMP_H
#define TAREL_HOST_SMP_H

#include <tarel/types.h>

struct task_struct;

extern "C" {
/* Makes the calling thread processor cpu (a copy of the per-CPU section
 * is made the first time), running task, or a task of the processor's
 * own when task is NULL (init_task's for processor 0). */
void tarel_host_become_cpu(int cpu, struct task_struct *task);
/* Clears t and makes it a running task named comm with the pid. */
void tarel_host_init_task(struct task_struct *t, pid_t pid, const char *comm);
/* Marks a signal pending on t and wakes it if it sleeps interruptibly
 * (or, for a fatal one, killably), as sending a signal does; the signal
 * itself (SIGKILL for fatal) is the caller's to add to t's pending set. */
void tarel_host_signal_wake_up(struct task_struct *t, bool fatal);

/* Cross-processor interrupts (support/smp_ops.cc): each one sent is
 * pending for its target until that processor's thread takes it, which
 * runs the call-function handler with interrupts off. */
bool tarel_host_take_ipi(void);
int tarel_host_ipis_sent(int cpu);
/* How many times arch_disable_smp_support was called. */
int tarel_host_smp_disabled(void);
}

#endif
