/* rcu_sync (tarel/rcu_sync.h).
 *
 * The first writer switches the state to pending, waits for a grace
 * period (readers that saw idle have finished their fast path) and makes
 * it passed; later writers wait for passed.  The last writer to leave
 * queues a callback that returns the state to idle after another grace
 * period, unless a writer came back meanwhile; an exit while that callback
 * is pending makes it wait one more grace period (replay). */
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/rcu_sync.h>
#include <tarel/string.h>

enum { GP_IDLE = 0, GP_PENDING, GP_PASSED };
enum { CB_IDLE = 0, CB_PENDING, CB_REPLAY };

static const struct {
	void (*sync)(void);
	void (*call)(struct rcu_head *, rcu_callback_t);
	void (*wait)(void);
} gp_ops[] = {
	[RCU_SYNC] = { synchronize_rcu, call_rcu, rcu_barrier },
	[RCU_SCHED_SYNC] = { synchronize_sched, call_rcu_sched, rcu_barrier_sched },
	[RCU_BH_SYNC] = { synchronize_rcu, call_rcu, rcu_barrier },
};

#define rss_lock gp_wait.lock

extern "C" {

void rcu_sync_init(struct rcu_sync *rsp, enum rcu_sync_type type)
{
	memset(rsp, 0, sizeof(*rsp));
	init_waitqueue_head(&rsp->gp_wait);
	rsp->gp_type = type;
}
EXPORT_SYMBOL(rcu_sync_init);

/* Before any reader exists: start on the slow path without waiting. */
void rcu_sync_enter_start(struct rcu_sync *rsp)
{
	rsp->gp_count++;
	rsp->gp_state = GP_PASSED;
}

void rcu_sync_enter(struct rcu_sync *rsp)
{
	bool need_wait, need_sync;

	spin_lock_irq(&rsp->rss_lock);
	need_wait = rsp->gp_count++;
	need_sync = rsp->gp_state == GP_IDLE;
	if (need_sync)
		rsp->gp_state = GP_PENDING;
	spin_unlock_irq(&rsp->rss_lock);

	WARN_ON_ONCE(need_wait && need_sync);
	if (need_sync) {
		gp_ops[rsp->gp_type].sync();
		rsp->gp_state = GP_PASSED;
		wake_up_all(&rsp->gp_wait);
	} else if (need_wait) {
		wait_event(rsp->gp_wait, READ_ONCE(rsp->gp_state) == GP_PASSED);
	} else {
		/* Back before the exit callback ran: it finds us and keeps
		 * the slow path. */
		WARN_ON_ONCE(rsp->gp_state != GP_PASSED);
	}
}
EXPORT_SYMBOL(rcu_sync_enter);

void rcu_sync_func(struct rcu_head *rhp)
{
	struct rcu_sync *rsp = container_of(rhp, struct rcu_sync, cb_head);
	unsigned long flags;

	WARN_ON_ONCE(rsp->gp_state != GP_PASSED);
	WARN_ON_ONCE(rsp->cb_state == CB_IDLE);

	spin_lock_irqsave(&rsp->rss_lock, flags);
	if (rsp->gp_count) {
		rsp->cb_state = CB_IDLE;
	} else if (rsp->cb_state == CB_REPLAY) {
		rsp->cb_state = CB_PENDING;
		gp_ops[rsp->gp_type].call(&rsp->cb_head, rcu_sync_func);
	} else {
		rsp->cb_state = CB_IDLE;
		rsp->gp_state = GP_IDLE;
	}
	spin_unlock_irqrestore(&rsp->rss_lock, flags);
}

void rcu_sync_exit(struct rcu_sync *rsp)
{
	spin_lock_irq(&rsp->rss_lock);
	if (!--rsp->gp_count) {
		if (rsp->cb_state == CB_IDLE) {
			rsp->cb_state = CB_PENDING;
			gp_ops[rsp->gp_type].call(&rsp->cb_head, rcu_sync_func);
		} else if (rsp->cb_state == CB_PENDING) {
			rsp->cb_state = CB_REPLAY;
		}
	}
	spin_unlock_irq(&rsp->rss_lock);
}
EXPORT_SYMBOL(rcu_sync_exit);

void rcu_sync_dtor(struct rcu_sync *rsp)
{
	int cb_state;

	WARN_ON_ONCE(rsp->gp_count);
	spin_lock_irq(&rsp->rss_lock);
	if (rsp->cb_state == CB_REPLAY)
		rsp->cb_state = CB_PENDING;
	cb_state = rsp->cb_state;
	spin_unlock_irq(&rsp->rss_lock);

	if (cb_state != CB_IDLE) {
		gp_ops[rsp->gp_type].wait();
		WARN_ON_ONCE(rsp->cb_state != CB_IDLE);
	}
}
EXPORT_SYMBOL(rcu_sync_dtor);

} /* extern "C" */
