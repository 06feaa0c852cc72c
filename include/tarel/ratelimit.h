/* Rate limits for messages and callbacks: at most burst events per
 * interval (in jiffies); refused events are counted and reported as
 * "<func>: <n> callbacks suppressed" by the first event that passes after
 * the interval ended.  Safe in any context: the state's lock is only ever
 * tried, never waited for. */
#ifndef _TAREL_RATELIMIT_H
#define _TAREL_RATELIMIT_H

#include <tarel/jiffies.h>
#include <tarel/spinlock.h>
#include <tarel/types.h>

#define DEFAULT_RATELIMIT_INTERVAL (5 * HZ)
#define DEFAULT_RATELIMIT_BURST 10

/* The owner prints the suppression report itself when it releases the
 * state, so none is printed from ___ratelimit. */
#define RATELIMIT_MSG_ON_RELEASE (1UL << 0)

struct ratelimit_state {
	raw_spinlock_t lock; /* protects the fields below */

	int interval; /* jiffies; 0 disables limiting */
	int burst; /* events allowed per interval */
	int printed; /* events allowed in this interval so far */
	int missed; /* events refused since the last report */
	unsigned long begin; /* jiffies when the interval began; 0: not started */
	unsigned long flags;
};

#define RATELIMIT_STATE_INIT(name, interval_init, burst_init)                    \
	{                                                                        \
		.lock = __RAW_SPIN_LOCK_INITIALIZER(name.lock), .interval = interval_init, \
		.burst = burst_init,                                             \
	}

#define DEFINE_RATELIMIT_STATE(name, interval_init, burst_init)                  \
	struct ratelimit_state name = RATELIMIT_STATE_INIT(name, interval_init, burst_init)

static inline void ratelimit_state_init(struct ratelimit_state *rs, int interval, int burst)
{
	*rs = ratelimit_state{};
	raw_spin_lock_init(&rs->lock);
	rs->interval = interval;
	rs->burst = burst;
}

static inline void ratelimit_set_flags(struct ratelimit_state *rs, unsigned long flags)
{
	rs->flags = flags;
}

extern "C" {
/* Non-zero when the event may pass; func names the caller in the report. */
int ___ratelimit(struct ratelimit_state *rs, const char *func);
}

#define __ratelimit(state) ___ratelimit(state, __func__)

#endif
