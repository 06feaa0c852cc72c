/* Per-CPU local locks of the real-time configuration.
 *
 * A local lock protects one processor's copy of per-CPU data.  Taking it
 * pins the task to its processor (migration disabled) and takes that
 * processor's sleeping lock, so the holder stays preemptible but no other
 * task on the processor can touch the data.  The owning task may take the
 * lock again (nestcnt counts); it is released when the count returns to 0.
 * May sleep: never take one where sleeping is forbidden. */
#ifndef _TAREL_LOCALLOCK_H
#define _TAREL_LOCALLOCK_H

#include <tarel/percpu.h>
#include <tarel/sched.h>
#include <tarel/spinlock.h>

struct local_irq_lock {
	spinlock_t lock;
	struct task_struct *owner;
	int nestcnt;
};

#define DEFINE_LOCAL_IRQ_LOCK(lvar)                                              \
	DEFINE_PER_CPU(struct local_irq_lock, lvar) = { __SPIN_LOCK_INITIALIZER(lvar), NULL, 0 }
#define DECLARE_LOCAL_IRQ_LOCK(lvar) DECLARE_PER_CPU(struct local_irq_lock, lvar)

static inline void __local_lock(struct local_irq_lock *lv)
{
	if (lv->owner != current) {
		spin_lock(&lv->lock);
		lv->owner = current;
	}
	lv->nestcnt++;
}

static inline void __local_unlock(struct local_irq_lock *lv)
{
	if (--lv->nestcnt)
		return;
	lv->owner = NULL;
	spin_unlock(&lv->lock);
}

/* Migration stays disabled from the lock to the matching unlock, so the
 * per-CPU pointer taken inside stays this processor's. */
#define local_lock(lvar)                                                         \
	do {                                                                     \
		migrate_disable();                                               \
		__local_lock(this_cpu_ptr(&(lvar)));                             \
	} while (0)
#define local_unlock(lvar)                                                       \
	do {                                                                     \
		__local_unlock(this_cpu_ptr(&(lvar)));                           \
		migrate_enable();                                                \
	} while (0)

/* Lock, then this processor's copy of var. */
#define get_locked_var(lvar, var)                                                \
	({                                                                       \
		local_lock(lvar);                                                \
		this_cpu_ptr(&(var));                                            \
	})
#define put_locked_var(lvar, var) local_unlock(lvar)

#endif
