/* Wait queues: tasks sleep until a condition holds.
 *
 * A waiter puts an entry for itself on the queue of the object it waits
 * for, sets its sleep state (a full barrier), checks the condition and
 * calls schedule(); whoever changes the condition then wakes the queue.
 * Either the waker finds the entry or the waiter sees the condition.
 * Each entry carries its own wake function; exclusive entries sit at the
 * tail, so that a wake-up of one exclusive waiter first wakes every
 * non-exclusive one.
 *
 * The queue lock is a spinlock_t, which sleeps in this configuration: a
 * wait queue is never woken from hard-interrupt context or under a raw
 * spinlock (simple wait queues and completions are). */
#ifndef _TAREL_WAIT_H
#define _TAREL_WAIT_H

#include <tarel/errno.h>
#include <tarel/list.h>
#include <tarel/sched.h>
#include <tarel/spinlock.h>

struct wait_queue_entry;
typedef struct wait_queue_entry wait_queue_entry_t;

/* Returns negative to stop the wake-up walk, 0 for not woken, positive
 * for woken. */
typedef int (*wait_queue_func_t)(struct wait_queue_entry *wq_entry, unsigned mode, int flags,
				 void *key);

#define WQ_FLAG_EXCLUSIVE 0x01
#define WQ_FLAG_WOKEN 0x02	/* set by woken_wake_function */
#define WQ_FLAG_BOOKMARK 0x04	/* the placeholder of a walk in progress */

struct wait_queue_entry {
	unsigned int flags;
	/* The waiting task, for the standard wake functions ("private";
	 * the word is reserved in C++). */
	void *private_;
	wait_queue_func_t func;
	/* Empty (self-linked) while not queued. */
	struct list_head entry;
};

struct wait_queue_head {
	spinlock_t lock;
	struct list_head head;
};
typedef struct wait_queue_head wait_queue_head_t;

#define __WAIT_QUEUE_HEAD_INITIALIZER(name)                                      \
	{ __SPIN_LOCK_INITIALIZER(name.lock), { &(name).head, &(name).head } }
#define DECLARE_WAIT_QUEUE_HEAD(name) struct wait_queue_head name = __WAIT_QUEUE_HEAD_INITIALIZER(name)

extern "C" {
void __init_waitqueue_head(struct wait_queue_head *wq_head, const char *name,
			   struct lock_class_key *key);
int default_wake_function(struct wait_queue_entry *wq_entry, unsigned mode, int flags, void *key);
int autoremove_wake_function(struct wait_queue_entry *wq_entry, unsigned mode, int sync, void *key);
int woken_wake_function(struct wait_queue_entry *wq_entry, unsigned mode, int sync, void *key);

void add_wait_queue(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry);
void add_wait_queue_exclusive(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry);
void remove_wait_queue(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry);

void __wake_up(struct wait_queue_head *wq_head, unsigned int mode, int nr_exclusive, void *key);
void __wake_up_locked(struct wait_queue_head *wq_head, unsigned int mode, int nr);
void __wake_up_locked_key(struct wait_queue_head *wq_head, unsigned int mode, void *key);
void __wake_up_locked_key_bookmark(struct wait_queue_head *wq_head, unsigned int mode, void *key,
				   struct wait_queue_entry *bookmark);
void __wake_up_sync_key(struct wait_queue_head *wq_head, unsigned int mode, int nr_exclusive,
			void *key);
void __wake_up_sync(struct wait_queue_head *wq_head, unsigned int mode, int nr_exclusive);
void __wake_up_pollfree(struct wait_queue_head *wq_head);

void init_wait_entry(struct wait_queue_entry *wq_entry, int flags);
void prepare_to_wait(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry, int state);
void prepare_to_wait_exclusive(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry,
			       int state);
[[nodiscard]] long prepare_to_wait_event(struct wait_queue_head *wq_head,
					 struct wait_queue_entry *wq_entry, int state);
void finish_wait(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry);
long wait_woken(struct wait_queue_entry *wq_entry, unsigned mode, long timeout);
/* Called with wq's lock held; returns with it held. */
[[nodiscard]] int do_wait_intr(wait_queue_head_t *wq, wait_queue_entry_t *wait);
[[nodiscard]] int do_wait_intr_irq(wait_queue_head_t *wq, wait_queue_entry_t *wait);
}

#define init_waitqueue_head(wq_head)                                             \
	do {                                                                     \
		static struct lock_class_key __key;                              \
		__init_waitqueue_head((wq_head), #wq_head, &__key);              \
	} while (0)

static inline void init_waitqueue_entry(struct wait_queue_entry *wq_entry, struct task_struct *p)
{
	wq_entry->flags = 0;
	wq_entry->private_ = p;
	wq_entry->func = default_wake_function;
	INIT_LIST_HEAD(&wq_entry->entry);
}

static inline void init_waitqueue_func_entry(struct wait_queue_entry *wq_entry,
					     wait_queue_func_t func)
{
	wq_entry->flags = 0;
	wq_entry->private_ = NULL;
	wq_entry->func = func;
	INIT_LIST_HEAD(&wq_entry->entry);
}

#define __WAITQUEUE_INITIALIZER(name, tsk)                                       \
	{ 0, (tsk), default_wake_function, { &(name).entry, &(name).entry } }
#define DECLARE_WAITQUEUE(name, tsk) struct wait_queue_entry name = __WAITQUEUE_INITIALIZER(name, tsk)

#define DEFINE_WAIT_FUNC(name, function)                                         \
	struct wait_queue_entry name = { 0, current, function, { &(name).entry, &(name).entry } }
#define DEFINE_WAIT(name) DEFINE_WAIT_FUNC(name, autoremove_wake_function)
#define init_wait(wait) init_wait_entry((wait), 0)

/* Whether anybody waits; without the lock, so only a hint unless the
 * caller orders it against the waiter's own check (wq_has_sleeper). */
static inline bool waitqueue_active(struct wait_queue_head *wq_head)
{
	return !list_empty(&wq_head->head);
}

/* waitqueue_active after a full barrier that orders the caller's change of
 * the condition before the look at the queue. */
static inline bool wq_has_sleeper(struct wait_queue_head *wq_head)
{
	smp_mb();
	return waitqueue_active(wq_head);
}

static inline void __add_wait_queue(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry)
{
	list_add(&wq_entry->entry, &wq_head->head);
}

static inline void __add_wait_queue_entry_tail(struct wait_queue_head *wq_head,
					       struct wait_queue_entry *wq_entry)
{
	list_add_tail(&wq_entry->entry, &wq_head->head);
}

static inline void __remove_wait_queue(struct wait_queue_head *wq_head,
				       struct wait_queue_entry *wq_entry)
{
	list_del(&wq_entry->entry);
}

#define wake_up(x) __wake_up(x, TASK_NORMAL, 1, NULL)
#define wake_up_nr(x, nr) __wake_up(x, TASK_NORMAL, nr, NULL)
#define wake_up_all(x) __wake_up(x, TASK_NORMAL, 0, NULL)
#define wake_up_locked(x) __wake_up_locked((x), TASK_NORMAL, 1)
#define wake_up_all_locked(x) __wake_up_locked((x), TASK_NORMAL, 0)
#define wake_up_interruptible(x) __wake_up(x, TASK_INTERRUPTIBLE, 1, NULL)
#define wake_up_interruptible_nr(x, nr) __wake_up(x, TASK_INTERRUPTIBLE, nr, NULL)
#define wake_up_interruptible_all(x) __wake_up(x, TASK_INTERRUPTIBLE, 0, NULL)
#define wake_up_interruptible_sync(x) __wake_up_sync((x), TASK_INTERRUPTIBLE, 1)
#define wake_up_poll(x, m) __wake_up(x, TASK_NORMAL, 1, (void *)(unsigned long)(m))
#define wake_up_interruptible_poll(x, m)                                         \
	__wake_up(x, TASK_INTERRUPTIBLE, 1, (void *)(unsigned long)(m))

/* ---------------------------------------------------------------------
 * Waiting for a condition
 * --------------------------------------------------------------------- */

#define ___wait_is_interruptible(state)                                          \
	(__builtin_constant_p(state) ? (state) == TASK_INTERRUPTIBLE || (state) == TASK_KILLABLE \
				     : true)

/* Queues, sets state, tests condition, runs cmd (which sleeps) until the
 * condition holds or, for interruptible and killable states, a signal
 * applies: then the result is -ERESTARTSYS and the entry is already off
 * the queue. */
#define ___wait_event(wq_head, condition, state, exclusive, ret, cmd)            \
	({                                                                       \
		__label__ __out;                                                 \
		struct wait_queue_entry __wq_entry;                              \
		long __ret = ret;                                                \
                                                                                 \
		init_wait_entry(&__wq_entry, exclusive ? WQ_FLAG_EXCLUSIVE : 0); \
		for (;;) {                                                       \
			long __int = prepare_to_wait_event(&wq_head, &__wq_entry, state); \
                                                                                 \
			if (condition)                                           \
				break;                                           \
			if (___wait_is_interruptible(state) && __int) {          \
				__ret = __int;                                   \
				goto __out;                                      \
			}                                                        \
			cmd;                                                     \
		}                                                                \
		finish_wait(&wq_head, &__wq_entry);                              \
	__out:                                                                   \
		__ret;                                                           \
	})

/* Sleeps uninterruptibly until condition. */
#define wait_event(wq_head, condition)                                           \
	do {                                                                     \
		if (condition)                                                   \
			break;                                                   \
		(void)___wait_event(wq_head, condition, TASK_UNINTERRUPTIBLE, 0, 0, schedule()); \
	} while (0)

#define wait_event_exclusive(wq_head, condition)                                 \
	do {                                                                     \
		if (condition)                                                   \
			break;                                                   \
		(void)___wait_event(wq_head, condition, TASK_UNINTERRUPTIBLE, 1, 0, schedule()); \
	} while (0)

/* 0 once condition holds, -ERESTARTSYS on a signal. */
#define wait_event_interruptible(wq_head, condition)                             \
	({                                                                       \
		int __ret = 0;                                                   \
		if (!(condition))                                                \
			__ret = (int)___wait_event(wq_head, condition, TASK_INTERRUPTIBLE, 0, 0, \
						   schedule());                  \
		__ret;                                                           \
	})

#define wait_event_interruptible_exclusive(wq_head, condition)                   \
	({                                                                       \
		int __ret = 0;                                                   \
		if (!(condition))                                                \
			__ret = (int)___wait_event(wq_head, condition, TASK_INTERRUPTIBLE, 1, 0, \
						   schedule());                  \
		__ret;                                                           \
	})

/* 0 once condition holds, -ERESTARTSYS when the task is being killed. */
#define wait_event_killable(wq_head, condition)                                  \
	({                                                                       \
		int __ret = 0;                                                   \
		if (!(condition))                                                \
			__ret = (int)___wait_event(wq_head, condition, TASK_KILLABLE, 0, 0, \
						   schedule());                  \
		__ret;                                                           \
	})

/* The condition, or the time-out running out, ends the wait: 0 when it
 * ran out with the condition false, else the ticks left (at least 1). */
#define ___wait_cond_timeout(condition)                                          \
	({                                                                       \
		bool __cond = (condition);                                       \
		if (__cond && !__ret)                                            \
			__ret = 1;                                               \
		__cond || !__ret;                                                \
	})

#define wait_event_timeout(wq_head, condition, timeout)                          \
	({                                                                       \
		long __ret = (timeout);                                          \
		if (!___wait_cond_timeout(condition))                            \
			__ret = ___wait_event(wq_head, ___wait_cond_timeout(condition), \
					      TASK_UNINTERRUPTIBLE, 0, timeout,   \
					      __ret = schedule_timeout(__ret));   \
		__ret;                                                           \
	})

#define wait_event_interruptible_timeout(wq_head, condition, timeout)            \
	({                                                                       \
		long __ret = (timeout);                                          \
		if (!___wait_cond_timeout(condition))                            \
			__ret = ___wait_event(wq_head, ___wait_cond_timeout(condition), \
					      TASK_INTERRUPTIBLE, 0, timeout,     \
					      __ret = schedule_timeout(__ret));   \
		__ret;                                                           \
	})

/* With wq_head's lock held (spin_lock), which is dropped around the
 * sleep. */
#define wait_event_lock(wq_head, condition, lock)                                \
	do {                                                                     \
		if (condition)                                                   \
			break;                                                   \
		(void)___wait_event(wq_head, condition, TASK_UNINTERRUPTIBLE, 0, 0, \
				    spin_unlock(&lock); schedule(); spin_lock(&lock)); \
	} while (0)

/* The sleeps above ask whether a signal breaks them off. */
#include <tarel/sched/signal.h>

#endif
