/* Waiting for grace periods of one or more flavours at once: a callback
 * per flavour that completes a completion on the waiter's stack. */
#ifndef _TAREL_RCUPDATE_WAIT_H
#define _TAREL_RCUPDATE_WAIT_H

#include <tarel/completion.h>
#include <tarel/kernel.h>
#include <tarel/rcupdate.h>

struct rcu_synchronize {
	struct rcu_head head;
	struct completion completion;
};

typedef void (*call_rcu_func_t)(struct rcu_head *head, rcu_callback_t func);

extern "C" {
/* The callback of every synchronous wait: completes the rcu_synchronize
 * that holds head. */
void wakeme_after_rcu(struct rcu_head *head);
/* Waits for a grace period of each of the n flavours given by their
 * queueing functions (the same function twice is waited for once);
 * checktiny skips call_rcu.  Sleeps. */
void __wait_rcu_gp(bool checktiny, int n, call_rcu_func_t *crcu_array,
		   struct rcu_synchronize *rs_array);
}

#define _wait_rcu_gp(checktiny, ...)                                             \
	do {                                                                     \
		call_rcu_func_t __crcu_array[] = { __VA_ARGS__ };                \
		struct rcu_synchronize __rs_array[ARRAY_SIZE(__crcu_array)];     \
		__wait_rcu_gp(checktiny, ARRAY_SIZE(__crcu_array), __crcu_array, \
			      __rs_array);                                       \
	} while (0)

#define wait_rcu_gp(...) _wait_rcu_gp(false, __VA_ARGS__)

#endif
