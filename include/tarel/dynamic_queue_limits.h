/* Dynamic queue limits: size a transmit queue by bytes in flight.  The
 * producer stops queuing once the queued-but-uncompleted amount reaches
 * the limit; the completion side raises the limit at once when the queue
 * is seen to starve, and lowers it by the smallest slack that persisted
 * over a hold time.  One producer and one completer run without a lock:
 * each writes only its own cache line.  Counters wrap and are compared by
 * signed difference. */
#ifndef _TAREL_DYNAMIC_QUEUE_LIMITS_H
#define _TAREL_DYNAMIC_QUEUE_LIMITS_H

#include <tarel/compiler.h>
#include <tarel/types.h>

struct dql {
	/* Written by the queuing side. */
	alignas(64) unsigned int num_queued;
	unsigned int adj_limit; /* limit + num_completed */
	unsigned int last_obj_cnt;

	/* Written by the completion side. */
	alignas(64) unsigned int limit;
	unsigned int num_completed;
	unsigned int prev_ovlimit;
	unsigned int prev_num_queued;
	unsigned int prev_last_obj_cnt;
	unsigned int lowest_slack;
	unsigned long slack_start_time;
	unsigned int max_limit;
	unsigned int min_limit;
	unsigned int slack_hold_time;
};

/* Records count objects queued. */
static inline void dql_queued(struct dql *dql, unsigned int count)
{
	dql->last_obj_cnt = count;
	/* The count before the total, for the completer's reads. */
	barrier();
	dql->num_queued += count;
}

/* Room under the limit; negative means the queue is stopped. */
static inline int dql_avail(const struct dql *dql)
{
	return (int)(READ_ONCE(dql->adj_limit) - READ_ONCE(dql->num_queued));
}

extern "C" {
void dql_completed(struct dql *dql, unsigned int count);
void dql_reset(struct dql *dql);
void dql_init(struct dql *dql, unsigned int hold_time);
}

#endif
