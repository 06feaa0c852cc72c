/* In-kernel suite rcu_stall: a CPU that spins with preemption disabled
 * holds a sched grace period past the stall timeout; the report itself
 * is judged from the log by the boot tests (with a short timeout).  The
 * timeout parameter is clamped to 3..300 seconds. */
#include <asm/tsc.h>
#include <tarel/clocksource.h>
#include <tarel/cpumask.h>
#include <tarel/delay.h>
#include <tarel/jiffies.h>
#include <tarel/ktest.h>
#include <tarel/string.h>

#include "../time/tick-internal.h"
#include "rcu_ktest.h"
#include "tree.h"

static void stall_timeout_is_clamped(struct ktest_case *tc)
{
	int j = rcu_jiffies_till_stall_check();

	ktest_note(tc, "rcu_cpu_stall_timeout %d", READ_ONCE(rcu_cpu_stall_timeout));
	KTEST_EXPECT(tc, j >= 3 * HZ && j <= 300 * HZ);
	KTEST_EXPECT_EQ(tc, j, READ_ONCE(rcu_cpu_stall_timeout) * HZ);
}

struct stall_case {
	struct helper spinner;
	bool spinning;
	unsigned long spun;
	int spin_end_at, synced_at;
};

static struct stall_case sc;

/* Ten seconds with preemption disabled and interrupts enabled. */
static int stall_spinner(void *arg)
{
	unsigned long t0;

	preempt_disable();
	WRITE_ONCE(sc.spinning, true);
	t0 = jiffies;
	while (time_before(jiffies, t0 + 10 * HZ))
		cpu_relax();
	sc.spun = jiffies - t0;
	sc.spin_end_at = tick_event();
	preempt_enable();
	return 0;
}

static void spinning_cpu_holds_synchronize_sched(struct ktest_case *tc)
{
	on_cpu0 pin;
	if (num_online_cpus() < 2) {
		ktest_note(tc, "needs 2 CPUs, %u online: skipped", num_online_cpus());
		return;
	}
	struct task_struct *gp_threads[] = { rcu_preempt_state.gp_kthread,
					     rcu_sched_state.gp_kthread };

	/* A stable TSC replaces "tsc-early" about a second after start-up
	 * by stopping every CPU: behind the spinner that would stop CPU 0
	 * too, with interrupts off, for the whole spin. */
	if (!check_tsc_unstable()) {
		unsigned long end = jiffies + 10 * HZ;

		while (strcmp(clocksource_current()->name, "tsc") && time_before(jiffies, end))
			msleep(10);
	}
	memset(&sc, 0, sizeof(sc));
	/* The grace-period threads stay beside this one, away from the
	 * spinner that would starve them and their timeouts. */
	for (struct task_struct *t : gp_threads)
		(void)set_cpus_allowed_ptr(t, cpumask_of(0));
	KTEST_ASSERT(tc, create_helper_on(&sc.spinner, "rcu_stall_spin", 1, stall_spinner, NULL, 1));
	wake_up_process(sc.spinner.task);
	KTEST_ASSERT(tc, yield_until([] { return READ_ONCE(sc.spinning); }));
	synchronize_sched();
	sc.synced_at = tick_event();
	wait_for_completion(&sc.spinner.exited);
	for (struct task_struct *t : gp_threads)
		(void)set_cpus_allowed_ptr(t, cpu_possible_mask);
	ktest_note(tc, "spun %lu jiffies", sc.spun);
	KTEST_EXPECT(tc, sc.spun >= 10 * HZ);
	KTEST_EXPECT(tc, sc.synced_at > sc.spin_end_at);
}

static struct ktest_case rcu_stall_cases[] = {
	KTEST_CASE(stall_timeout_is_clamped),
	KTEST_CASE(spinning_cpu_holds_synchronize_sched),
};
KTEST_SUITE(rcu_stall, rcu_stall_cases);
