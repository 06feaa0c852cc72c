/* Notifier chains: priority-ordered lists of callbacks that one subsystem
 * calls to tell others about an event (a value and an opaque pointer).
 *
 *  - atomic chains are called from any context (hard interrupt, NMI,
 *    traps): calls walk the list under RCU, changes take the head's lock,
 *    which is a sleeping lock in this configuration, so registering and
 *    unregistering are for task context only;
 *  - blocking chains are called where sleeping is allowed, under a
 *    read-write semaphore (read for calls, write for changes);
 *  - raw chains leave all protection to the caller;
 *  - SRCU chains are called where sleeping is allowed, inside a
 *    sleepable-RCU read section, so calls never hold off registration
 *    for long.
 *
 * A callback returns NOTIFY_DONE, NOTIFY_OK, or a value with
 * NOTIFY_STOP_MASK set to end the walk; a chain's result is the last
 * callback's result, or NOTIFY_DONE when none ran. */
#ifndef _TAREL_NOTIFIER_H
#define _TAREL_NOTIFIER_H

#include <tarel/compiler.h>
#include <tarel/errno.h>
#include <tarel/mutex.h>
#include <tarel/rwsem.h>
#include <tarel/spinlock.h>
#include <tarel/srcu.h>
#include <tarel/types.h>

struct notifier_block;

typedef int (*notifier_fn_t)(struct notifier_block *nb, unsigned long action, void *data);

struct notifier_block {
	notifier_fn_t notifier_call;
	struct notifier_block __rcu *next;
	/* Higher runs earlier; equal priorities run in registration order. */
	int priority;
};

struct atomic_notifier_head {
	spinlock_t lock;
	struct notifier_block __rcu *head;
};

struct blocking_notifier_head {
	struct rw_semaphore rwsem;
	struct notifier_block __rcu *head;
};

struct raw_notifier_head {
	struct notifier_block __rcu *head;
};

struct srcu_notifier_head {
	struct mutex mutex;
	struct srcu_struct srcu;
	struct notifier_block __rcu *head;
};

#define ATOMIC_INIT_NOTIFIER_HEAD(name)                                          \
	do {                                                                     \
		spin_lock_init(&(name)->lock);                                   \
		(name)->head = NULL;                                             \
	} while (0)
#define BLOCKING_INIT_NOTIFIER_HEAD(name)                                        \
	do {                                                                     \
		init_rwsem(&(name)->rwsem);                                      \
		(name)->head = NULL;                                             \
	} while (0)
#define RAW_INIT_NOTIFIER_HEAD(name)                                             \
	do {                                                                     \
		(name)->head = NULL;                                             \
	} while (0)

#define ATOMIC_NOTIFIER_INIT(name) { __SPIN_LOCK_INITIALIZER(name.lock), NULL }
#define BLOCKING_NOTIFIER_INIT(name) { __RWSEM_INITIALIZER((name).rwsem), NULL }
#define RAW_NOTIFIER_INIT(name) { NULL }

#define ATOMIC_NOTIFIER_HEAD(name) struct atomic_notifier_head name = ATOMIC_NOTIFIER_INIT(name)
#define BLOCKING_NOTIFIER_HEAD(name)                                             \
	struct blocking_notifier_head name = BLOCKING_NOTIFIER_INIT(name)
#define RAW_NOTIFIER_HEAD(name) struct raw_notifier_head name = RAW_NOTIFIER_INIT(name)

#define NOTIFY_DONE 0x0000		/* nothing done */
#define NOTIFY_OK 0x0001		/* handled */
#define NOTIFY_STOP_MASK 0x8000		/* call no further block */
#define NOTIFY_BAD (NOTIFY_STOP_MASK | 0x0002)	/* veto */
#define NOTIFY_STOP (NOTIFY_OK | NOTIFY_STOP_MASK)	/* handled, stop */

/* An error number carried through a chain result, and back. */
static inline int notifier_from_errno(int err)
{
	if (err)
		return NOTIFY_STOP_MASK | (NOTIFY_OK - err);
	return NOTIFY_OK;
}

static inline int notifier_to_errno(int ret)
{
	ret &= ~NOTIFY_STOP_MASK;
	return ret > NOTIFY_OK ? NOTIFY_OK - ret : 0;
}

extern "C" {
/* All return 0. */
int atomic_notifier_chain_register(struct atomic_notifier_head *nh, struct notifier_block *nb);
int raw_notifier_chain_register(struct raw_notifier_head *nh, struct notifier_block *nb);
/* These sleep (outside start-up, when the list changes without the
 * lock). */
int blocking_notifier_chain_register(struct blocking_notifier_head *nh,
				     struct notifier_block *nb);
/* Does not insert a block that is already on the chain. */
int blocking_notifier_chain_cond_register(struct blocking_notifier_head *nh,
					  struct notifier_block *nb);

/* 0, or -ENOENT when nb is not on the chain.  The atomic form waits for
 * an RCU grace period, so nb may be freed when it returns; it sleeps. */
int atomic_notifier_chain_unregister(struct atomic_notifier_head *nh, struct notifier_block *nb);
int raw_notifier_chain_unregister(struct raw_notifier_head *nh, struct notifier_block *nb);
int blocking_notifier_chain_unregister(struct blocking_notifier_head *nh,
				       struct notifier_block *nb);

/* Call at most nr_to_call blocks (-1: all); *nr_calls, when given, counts
 * the calls made. */
int __atomic_notifier_call_chain(struct atomic_notifier_head *nh, unsigned long val, void *v,
				 int nr_to_call, int *nr_calls);
int atomic_notifier_call_chain(struct atomic_notifier_head *nh, unsigned long val, void *v);
int __raw_notifier_call_chain(struct raw_notifier_head *nh, unsigned long val, void *v,
			      int nr_to_call, int *nr_calls);
int raw_notifier_call_chain(struct raw_notifier_head *nh, unsigned long val, void *v);
/* May sleep; an empty chain returns at once without the semaphore. */
int __blocking_notifier_call_chain(struct blocking_notifier_head *nh, unsigned long val,
				   void *v, int nr_to_call, int *nr_calls);
int blocking_notifier_call_chain(struct blocking_notifier_head *nh, unsigned long val, void *v);
/* May sleep. */
int __srcu_notifier_call_chain(struct srcu_notifier_head *nh, unsigned long val, void *v,
			       int nr_to_call, int *nr_calls);
int srcu_notifier_call_chain(struct srcu_notifier_head *nh, unsigned long val, void *v);
void srcu_init_notifier_head(struct srcu_notifier_head *nh);
int srcu_notifier_chain_register(struct srcu_notifier_head *nh, struct notifier_block *n);
/* May sleep: waits for the walks in progress. */
int srcu_notifier_chain_unregister(struct srcu_notifier_head *nh, struct notifier_block *n);
}

#endif
