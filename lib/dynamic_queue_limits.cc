/* Dynamic queue limits: the completion side's recomputation. */
#include <tarel/bug.h>
#include <tarel/dynamic_queue_limits.h>
#include <tarel/export.h>
#include <tarel/jiffies.h>
#include <tarel/kernel.h>

/* a - b when a is after b, else 0 (wrapping counters). */
static unsigned int posdiff(unsigned int a, unsigned int b)
{
	return (int)(a - b) > 0 ? a - b : 0;
}

/* a after-or-equal b. */
static bool after_eq(unsigned int a, unsigned int b)
{
	return (int)(a - b) >= 0;
}

extern "C" {

void dql_completed(struct dql *dql, unsigned int count)
{
	unsigned int inprogress, prev_inprogress, limit;
	unsigned int ovlimit, completed, num_queued;
	bool all_prev_completed;

	num_queued = READ_ONCE(dql->num_queued);

	/* Completing more than is in flight is a bug. */
	BUG_ON(count > num_queued - dql->num_completed);

	completed = dql->num_completed + count;
	limit = dql->limit;
	ovlimit = posdiff(num_queued - dql->num_completed, limit);
	inprogress = num_queued - completed;
	prev_inprogress = dql->prev_num_queued - dql->num_completed;
	all_prev_completed = after_eq(completed, dql->prev_num_queued);

	if ((ovlimit && !inprogress) || (dql->prev_ovlimit && all_prev_completed)) {
		/* The queue ran dry while it was held back: grow at once. */
		limit += posdiff(completed, dql->prev_num_queued) + dql->prev_ovlimit;
		dql->slack_start_time = jiffies;
		dql->lowest_slack = 0xFFFFFFFFU;
	} else if (inprogress && prev_inprogress && !all_prev_completed) {
		/* Busy over the whole interval: note the slack, and shrink by
		 * the smallest one once it has held for the hold time. */
		unsigned int slack, slack_last_objs;

		slack = posdiff(limit + dql->prev_ovlimit, 2 * count);
		slack_last_objs = dql->prev_ovlimit ? posdiff(dql->prev_last_obj_cnt, dql->prev_ovlimit) : 0;
		slack = max(slack, slack_last_objs);
		if (slack < dql->lowest_slack)
			dql->lowest_slack = slack;

		if (time_after(jiffies, dql->slack_start_time + dql->slack_hold_time)) {
			limit = posdiff(limit, dql->lowest_slack);
			dql->slack_start_time = jiffies;
			dql->lowest_slack = 0xFFFFFFFFU;
		}
	}

	limit = clamp(limit, dql->min_limit, dql->max_limit);
	if (limit != dql->limit) {
		dql->limit = limit;
		ovlimit = 0;
	}

	dql->adj_limit = limit + completed;
	dql->prev_ovlimit = ovlimit;
	dql->prev_last_obj_cnt = dql->last_obj_cnt;
	dql->num_completed = completed;
	dql->prev_num_queued = num_queued;
}
EXPORT_SYMBOL(dql_completed);

/* adj_limit stays as it was: the next completion recomputes it. */
void dql_reset(struct dql *dql)
{
	dql->limit = 0;
	dql->num_queued = 0;
	dql->num_completed = 0;
	dql->last_obj_cnt = 0;
	dql->prev_num_queued = 0;
	dql->prev_last_obj_cnt = 0;
	dql->prev_ovlimit = 0;
	dql->lowest_slack = 0xFFFFFFFFU;
	dql->slack_start_time = jiffies;
}
EXPORT_SYMBOL(dql_reset);

void dql_init(struct dql *dql, unsigned int hold_time)
{
	dql->max_limit = 0x70000000U;
	dql->min_limit = 0;
	dql->slack_hold_time = hold_time;
	dql_reset(dql);
}
EXPORT_SYMBOL(dql_init);

} /* extern "C" */
