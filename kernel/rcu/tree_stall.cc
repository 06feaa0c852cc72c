/* RCU stall warnings: how long a grace period may last before one is
 * reported. */
#include <tarel/jiffies.h>
#include <tarel/rcupdate.h>

#include "tree.h"

extern "C" {

/* Seconds before a stall warning; used between 3 and 300. */
int rcu_cpu_stall_timeout = 21;
int rcu_cpu_stall_suppress;
/* Panic at a stall report (its file comes with sysctl). */
int sysctl_panic_on_rcu_stall;

/* The stall timeout in jiffies, the parameter clamped to 3..300 s (and
 * written back clamped). */
int rcu_jiffies_till_stall_check(void)
{
	int till_stall_check = READ_ONCE(rcu_cpu_stall_timeout);

	if (till_stall_check < 3) {
		WRITE_ONCE(rcu_cpu_stall_timeout, 3);
		till_stall_check = 3;
	} else if (till_stall_check > 300) {
		WRITE_ONCE(rcu_cpu_stall_timeout, 300);
		till_stall_check = 300;
	}
	return till_stall_check * HZ;
}

/* Temporary: the stall check on the tick comes with the rest of RCU
 * (stall reports). */
void rcu_check_cpu_stall(struct rcu_state *rsp, struct rcu_data *rdp)
{
}

} /* extern "C" */
