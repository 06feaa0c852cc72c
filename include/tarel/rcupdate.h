/* Read-copy update: lock-free readers, deferred reclamation.
 *
 * Readers bracket their accesses with rcu_read_lock()/rcu_read_unlock() and
 * load shared pointers with rcu_dereference(); writers publish initialised
 * objects with rcu_assign_pointer() and free what they unlinked only after
 * a grace period (call_rcu, kfree_rcu, synchronize_rcu), when no reader
 * that could have seen it is left.
 *
 * Temporary: until RCU proper lands (kernel/rcu/tree.cc), kernel/rcu/
 * update.cc stands in.  At start-up one processor runs and nothing preempts
 * a reader, so a writer that calls call_rcu cannot have a reader in flight:
 * the stand-in runs the callback at once, and synchronize_rcu returns at
 * once.  Host tests link a stand-in with real grace periods. */
#ifndef _TAREL_RCUPDATE_H
#define _TAREL_RCUPDATE_H

#include <asm/barrier.h>
#include <tarel/compiler.h>
#include <tarel/stddef.h>
#include <tarel/types.h>

typedef void (*rcu_callback_t)(struct rcu_head *head);

extern "C" {
void __rcu_read_lock(void);
void __rcu_read_unlock(void);
/* Queues func(head) to run after a grace period.  Never sleeps. */
void call_rcu(struct rcu_head *head, rcu_callback_t func);
/* Waits for a grace period.  Sleeps. */
void synchronize_rcu(void);
/* Waits until every callback queued so far has run.  Sleeps. */
void rcu_barrier(void);
/* The same for the flavour whose readers are preemption-disabled
 * regions. */
void synchronize_sched(void);
void call_rcu_sched(struct rcu_head *head, rcu_callback_t func);
void rcu_barrier_sched(void);
/* Waits for a grace period, driving it to its end quickly.  Sleeps.
 * Temporary: the ordinary grace period until RCU proper has an expedited
 * one. */
static inline void synchronize_rcu_expedited(void)
{
	synchronize_rcu();
}
/* Frees kmalloc memory after a grace period (see kfree_rcu). */
void kfree(const void *objp);
/* A hard interrupt enters and leaves on this processor: an idle
 * processor is watched by RCU while its handler runs. */
void rcu_irq_enter(void);
void rcu_irq_exit(void);
}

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
 * rcu_head embedded as ptr->field.  The callback is made per offset, so no
 * offset is smuggled through a function pointer. */
template <size_t Offset>
static void __kfree_rcu_cb(struct rcu_head *head)
{
	kfree((char *)head - Offset);
}
#define kfree_rcu(ptr, field)                                                    \
	do {                                                                     \
		auto __kfr_ptr = (ptr);                                          \
		static_assert(__same_type(__kfr_ptr->field, struct rcu_head),    \
			      "kfree_rcu: field must be a struct rcu_head");      \
		call_rcu(&__kfr_ptr->field,                                      \
			 __kfree_rcu_cb<offsetof(__typeof__(*__kfr_ptr), field)>); \
	} while (0)

#endif
