/* rcu_sync: tells readers whether a writer is active (or was, until a
 * grace period has passed), so that they may take a lock-free fast path
 * the rest of the time.  A writer's rcu_sync_enter returns once every
 * reader that may still be on the fast path has left it. */
#ifndef _TAREL_RCU_SYNC_H
#define _TAREL_RCU_SYNC_H

#include <tarel/rcupdate.h>
#include <tarel/wait.h>

enum rcu_sync_type { RCU_SYNC, RCU_SCHED_SYNC, RCU_BH_SYNC };

struct rcu_sync {
	int gp_state; /* idle, pending (a writer waits), passed */
	int gp_count; /* active writers */
	/* Writers waiting for the passed state; its lock guards the rest. */
	wait_queue_head_t gp_wait;
	int cb_state; /* idle, pending, replay */
	struct rcu_head cb_head;
	enum rcu_sync_type gp_type;
};

extern "C" {
void rcu_sync_init(struct rcu_sync *rsp, enum rcu_sync_type type);
void rcu_sync_enter_start(struct rcu_sync *rsp);
void rcu_sync_enter(struct rcu_sync *rsp);
void rcu_sync_exit(struct rcu_sync *rsp);
void rcu_sync_dtor(struct rcu_sync *rsp);
void rcu_sync_func(struct rcu_head *rhp);
}

/* Readers: true while the fast path is allowed.  Read inside the
 * reader's own read-side section (preemption off for RCU_SCHED_SYNC). */
static inline bool rcu_sync_is_idle(struct rcu_sync *rsp)
{
	return !READ_ONCE(rsp->gp_state);
}

#endif
