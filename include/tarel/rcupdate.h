/* Read-copy update: lock-free readers, deferred reclamation.
 *
 * Readers bracket their accesses with rcu_read_lock()/rcu_read_unlock() and
 * load shared pointers with rcu_dereference(); writers publish initialised
 * objects with rcu_assign_pointer() and free what they unlinked only after
 * a grace period (call_rcu, kfree_rcu, synchronize_rcu), when no reader
 * that could have seen it is left.
 *
 * Two flavours: the preemptible one (rcu_read_lock sections, which may be
 * preempted and may block on sleeping locks; every bh request goes to it
 * as well) and the sched one (any region with preemption or interrupts
 * disabled).  Callbacks wait on per-CPU lists for a grace period that the
 * "rcu_preempt" and "rcu_sched" threads drive (kernel/rcu/tree.cc) and
 * run in the "rcuc/N" threads. */
#ifndef _TAREL_RCUPDATE_H
#define _TAREL_RCUPDATE_H

#include <asm/barrier.h>
#include <tarel/compiler.h>
#include <tarel/stddef.h>
#include <tarel/types.h>

typedef void (*rcu_callback_t)(struct rcu_head *head);

struct task_struct;

extern "C" {
void __rcu_read_lock(void);
void __rcu_read_unlock(void);
/* Queues func(head) to run after a grace period.  Any context; never
 * sleeps. */
void call_rcu(struct rcu_head *head, rcu_callback_t func);
void call_rcu_sched(struct rcu_head *head, rcu_callback_t func);
/* kfree of the object that holds head at offset after a grace period;
 * offset is passed as the function value (below 4096). */
void kfree_call_rcu(struct rcu_head *head, rcu_callback_t func);
/* Waits for a grace period.  Sleeps. */
void synchronize_rcu(void);
void synchronize_sched(void);
/* The same, driving the grace period to its end quickly by interrupting
 * the CPUs that may be reading.  Sleeps. */
void synchronize_rcu_expedited(void);
void synchronize_sched_expedited(void);
/* Waits until every callback queued so far has run.  Sleeps. */
void rcu_barrier(void);
void rcu_barrier_sched(void);
/* A cookie for the polling wait: cond_synchronize_* waits for a grace
 * period only when none has ended since the cookie was taken. */
unsigned long get_state_synchronize_rcu(void);
void cond_synchronize_rcu(unsigned long oldstate);
unsigned long get_state_synchronize_sched(void);
void cond_synchronize_sched(unsigned long oldstate);
/* Frees kmalloc memory (for kfree_rcu). */
void kfree(const void *objp);

/* Hooks of the scheduler, the idle loop, the tick, interrupt entry and
 * CPU hot-plug. */
void rcu_note_context_switch(bool preempt);
void rcu_check_callbacks(int user);
int rcu_needs_cpu(u64 basemono, u64 *nextevt);
void rcu_idle_enter(void);
void rcu_idle_exit(void);
void rcu_irq_enter(void);
void rcu_irq_exit(void);
void rcu_irq_enter_irqson(void);
void rcu_irq_exit_irqson(void);
void rcu_nmi_enter(void);
void rcu_nmi_exit(void);
bool rcu_is_watching(void);
int rcu_is_cpu_rrupt_from_idle(void);
void rcu_all_qs(void);
void rcu_bh_qs(void);
void rcu_request_urgent_qs_task(struct task_struct *t);
void exit_rcu(void);
int rcutree_prepare_cpu(unsigned int cpu);
int rcutree_online_cpu(unsigned int cpu);
int rcutree_offline_cpu(unsigned int cpu);
int rcutree_dying_cpu(unsigned int cpu);
int rcutree_dead_cpu(unsigned int cpu);
void rcu_cpu_starting(unsigned int cpu);
void rcu_report_dead(unsigned int cpu);
void rcutree_migrate_callbacks(int cpu);

/* Tasks RCU: a grace period ends once every task has switched
 * voluntarily, run in user mode or idled.  call_rcu_tasks works in any
 * context; the waits sleep. */
void call_rcu_tasks(struct rcu_head *head, rcu_callback_t func);
void synchronize_rcu_tasks(void);
void rcu_barrier_tasks(void);
/* Around the part of exit where the task can no longer be found. */
void exit_tasks_rcu_start(void);
void exit_tasks_rcu_finish(void);

/* Expediting modes. */
void rcu_expedite_gp(void);
void rcu_unexpedite_gp(void);
bool rcu_gp_is_expedited(void);
bool rcu_gp_is_normal(void);
}

/* The bh flavour is the preemptible one. */
static inline void call_rcu_bh(struct rcu_head *head, rcu_callback_t func)
{
	call_rcu(head, func);
}
static inline void synchronize_rcu_bh(void)
{
	synchronize_rcu();
}
static inline void rcu_barrier_bh(void)
{
	rcu_barrier();
}
/* A voluntary quiescent point of t for tasks RCU. */
#define rcu_tasks_qs(t)                                                          \
	do {                                                                     \
		if (READ_ONCE((t)->rcu_tasks_holdout))                           \
			WRITE_ONCE((t)->rcu_tasks_holdout, false);               \
	} while (0)
#define rcu_note_voluntary_context_switch(t) rcu_tasks_qs(t)

static __always_inline void rcu_read_lock(void)
{
	__rcu_read_lock();
}
static __always_inline void rcu_read_unlock(void)
{
	__rcu_read_unlock();
}

/* x86 keeps dependent loads in order: a plain single load suffices. */
#define rcu_dereference_raw(p) READ_ONCE(p)
#define rcu_dereference(p) rcu_dereference_raw(p)
#define rcu_dereference_check(p, c) rcu_dereference_raw(p)
#define rcu_dereference_protected(p, c) (p)
#define rcu_access_pointer(p) READ_ONCE(p)

/* Publishes v: every store that initialised *v is visible before p. */
#define rcu_assign_pointer(p, v) smp_store_release(&(p), (v))
/* For NULL, or for pointers that readers cannot reach yet. */
#define RCU_INIT_POINTER(p, v) WRITE_ONCE(p, v)

/* kfree_rcu(ptr, field): kfree(ptr) after a grace period, through the
 * rcu_head embedded as ptr->field.  The head's offset travels as the
 * callback's function value, so it must stay below 4096; the invoker
 * frees the object without calling anything. */
#define kfree_rcu(ptr, field)                                                    \
	do {                                                                     \
		auto __kfr_ptr = (ptr);                                          \
		static_assert(__same_type(__kfr_ptr->field, struct rcu_head),    \
			      "kfree_rcu: field must be a struct rcu_head");      \
		static_assert(offsetof(__typeof__(*__kfr_ptr), field) < 4096,    \
			      "kfree_rcu: rcu_head must lie in the first 4096 bytes"); \
		kfree_call_rcu(&__kfr_ptr->field,                                \
			       (rcu_callback_t)(unsigned long)offsetof(          \
				       __typeof__(*__kfr_ptr), field));          \
	} while (0)

#endif
