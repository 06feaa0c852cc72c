/* Completions.
 *
 * Temporary: until the sleeping waits on a simple wait queue land with
 * the locks and wait queues, a waiter polls: it stays runnable and gives
 * the processor to every other task (yield()) until the
 * event has happened.  No signal can arrive yet, so a killable wait never
 * ends early. */
#include <tarel/bug.h>
#include <tarel/completion.h>
#include <tarel/kernel.h>
#include <tarel/sched.h>

#define UINT_MAX_DONE (~0U)

extern "C" void complete(struct completion *x)
{
	unsigned int done = __atomic_load_n(&x->done, __ATOMIC_RELAXED);

	while (done != UINT_MAX_DONE &&
	       !__atomic_compare_exchange_n(&x->done, &done, done + 1, false, __ATOMIC_SEQ_CST,
					    __ATOMIC_RELAXED))
		;
}

extern "C" void complete_all(struct completion *x)
{
	__atomic_store_n(&x->done, UINT_MAX_DONE, __ATOMIC_SEQ_CST);
}

/* Takes one completion if there is one. */
static bool try_take(struct completion *x)
{
	unsigned int done = __atomic_load_n(&x->done, __ATOMIC_ACQUIRE);

	for (;;) {
		if (done == UINT_MAX_DONE)
			return true;
		if (!done)
			return false;
		if (__atomic_compare_exchange_n(&x->done, &done, done - 1, false, __ATOMIC_SEQ_CST,
						__ATOMIC_ACQUIRE))
			return true;
	}
}

extern "C" void wait_for_completion(struct completion *x)
{
	while (!try_take(x)) {
		/* Before the scheduler runs nobody else could complete it. */
		BUG_ON(!scheduler_running);
		yield();
	}
}

extern "C" int wait_for_completion_killable(struct completion *x)
{
	wait_for_completion(x);
	return 0;
}
