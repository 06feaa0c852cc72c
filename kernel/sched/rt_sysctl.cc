/* The settings of the real-time budget and the round-robin slice
 * (sched_rt_period_us, sched_rt_runtime_us and sched_rr_timeslice_ms in
 * /proc/sys/kernel): their handlers check a write and apply it to every
 * processor, or put the old values back.
 *
 * Each handler serialises its writers with a mutex of its own (it may
 * sleep); the raw bandwidth locks are taken inside with interrupts off. */
#include <tarel/errno.h>
#include <tarel/jiffies.h>
#include <tarel/mutex.h>
#include <tarel/sysctl.h>

#include "sched.h"

/* The period must be non-zero; the runtime -1 (unlimited) or, compared
 * as unsigned 32-bit numbers, not above the period. */
static int sched_rt_global_validate(void)
{
	if (sysctl_sched_rt_period == 0)
		return -EINVAL;
	if (sysctl_sched_rt_runtime != -1 &&
	    (unsigned int)sysctl_sched_rt_runtime > sysctl_sched_rt_period)
		return -EINVAL;
	return 0;
}

extern "C" int sched_rt_handler(struct ctl_table *table, int write, void __user *buffer,
				size_t *lenp, loff_t *ppos)
{
	static DEFINE_MUTEX(mutex);
	unsigned int old_period;
	int old_runtime, ret;

	mutex_lock(&mutex);
	old_period = sysctl_sched_rt_period;
	old_runtime = sysctl_sched_rt_runtime;

	ret = proc_dointvec(table, write, buffer, lenp, ppos);
	if (ret || !write)
		goto out;

	ret = sched_rt_global_validate();
	if (!ret)
		ret = sched_dl_global_validate();
	if (ret) {
		sysctl_sched_rt_period = old_period;
		sysctl_sched_rt_runtime = old_runtime;
		goto out;
	}
	sched_rt_global_constraints();
	sched_rt_do_global();
	sched_dl_do_global();
out:
	mutex_unlock(&mutex);
	return ret;
}

/* The slice follows a write in ticks (25 for 0 or less); the setting
 * keeps what was written. */
extern "C" int sched_rr_handler(struct ctl_table *table, int write, void __user *buffer,
				size_t *lenp, loff_t *ppos)
{
	static DEFINE_MUTEX(mutex);
	int ret;

	mutex_lock(&mutex);
	ret = proc_dointvec(table, write, buffer, lenp, ppos);
	if (!ret && write) {
		if (sysctl_sched_rr_timeslice <= 0)
			sched_rr_timeslice = RR_TIMESLICE;
		else
			sched_rr_timeslice = (int)msecs_to_jiffies((unsigned int)sysctl_sched_rr_timeslice);
	}
	mutex_unlock(&mutex);
	return ret;
}
