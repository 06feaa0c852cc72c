/* In-kernel suite of the hot-plug state machine on the processors that
 * are online: online states whose callbacks run in processor 0's bound
 * hot-plug thread, installation failures, the refusals of cpu_up and
 * cpu_down, and the disable count.  Booted also with possible_cpus=4,
 * where processors 1-3 are possible but not present. */
#include <tarel/cpu.h>
#include <tarel/cpuhotplug.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/ktest.h>
#include <tarel/list.h>
#include <tarel/sched.h>
#include <tarel/smp.h>
#include <tarel/string.h>

struct seen {
	int runs;
	int cpu;
	struct task_struct *in;
};

static struct seen up_seen, down_seen;
static int fail_on_cpu = -1;

static int note_up(unsigned int cpu)
{
	up_seen.runs++;
	up_seen.cpu = smp_processor_id();
	up_seen.in = current;
	return (int)cpu == fail_on_cpu ? -ENOSPC : 0;
}

static int note_down(unsigned int cpu)
{
	down_seen.runs++;
	down_seen.cpu = smp_processor_id();
	down_seen.in = current;
	return 0;
}

static void online_state_runs_in_the_hotplug_thread(struct ktest_case *tc)
{
	struct task_struct *cpuhp0;
	int state;

	up_seen = down_seen = {};
	state = cpuhp_setup_state(CPUHP_AP_ONLINE_DYN, "ktest:online", note_up, note_down);
	KTEST_ASSERT(tc, state >= CPUHP_AP_ONLINE_DYN && state <= CPUHP_AP_ONLINE_DYN_END);
	KTEST_EXPECT_EQ(tc, up_seen.runs, 1);
	KTEST_EXPECT_EQ(tc, up_seen.cpu, 0);
	/* The processor's own hot-plug thread, bound to it. */
	cpuhp0 = up_seen.in;
	KTEST_ASSERT(tc, cpuhp0 && cpuhp0 != current);
	KTEST_EXPECT(tc, !strcmp(cpuhp0->comm, "cpuhp/0"));
	KTEST_EXPECT_EQ(tc, cpuhp0->nr_cpus_allowed, 1);
	KTEST_EXPECT(tc, cpumask_test_cpu(0, cpuhp0->cpus_ptr));

	cpuhp_remove_state((enum cpuhp_state)state);
	KTEST_EXPECT_EQ(tc, down_seen.runs, 1);
	KTEST_EXPECT(tc, down_seen.in == cpuhp0);

	/* Prepare-section states are only installed. */
	up_seen = {};
	state = cpuhp_setup_state(CPUHP_BP_PREPARE_DYN, "ktest:prepare", note_up, note_down);
	KTEST_EXPECT(tc, state >= CPUHP_BP_PREPARE_DYN && state <= CPUHP_BP_PREPARE_DYN_END);
	KTEST_EXPECT_EQ(tc, up_seen.runs, 0);
	cpuhp_remove_state_nocalls((enum cpuhp_state)state);
}

static void failing_startup_frees_the_state(struct ktest_case *tc)
{
	int first, again;

	up_seen = down_seen = {};
	fail_on_cpu = 0;
	first = cpuhp_setup_state(CPUHP_AP_ONLINE_DYN, "ktest:fails", note_up, note_down);
	fail_on_cpu = -1;
	KTEST_EXPECT_EQ(tc, first, -ENOSPC);
	KTEST_EXPECT_EQ(tc, up_seen.runs, 1);
	/* The failing processor itself is not torn down. */
	KTEST_EXPECT_EQ(tc, down_seen.runs, 0);

	again = cpuhp_setup_state_nocalls(CPUHP_AP_ONLINE_DYN, "ktest:again", note_up, note_down);
	KTEST_EXPECT(tc, again >= CPUHP_AP_ONLINE_DYN);
	cpuhp_remove_state_nocalls((enum cpuhp_state)again);
}

static int note_inst_down(unsigned int cpu, struct hlist_node *node)
{
	down_seen.runs++;
	return 0;
}

static void removing_state_with_instances_warns(struct ktest_case *tc)
{
	struct hlist_node inst = {};
	int state;

	down_seen = {};
	state = cpuhp_setup_state_multi(CPUHP_AP_ONLINE_DYN, "ktest:multi", nullptr, note_inst_down);
	KTEST_ASSERT(tc, state > 0);
	KTEST_EXPECT_EQ(tc, cpuhp_state_add_instance((enum cpuhp_state)state, &inst), 0);

	ktest_log_start();
	cpuhp_remove_multi_state((enum cpuhp_state)state);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("which has instances left."));
	KTEST_EXPECT_EQ(tc, down_seen.runs, 0);
}

static void up_and_down_refusals(struct ktest_case *tc)
{
	KTEST_EXPECT_EQ(tc, cpu_down(0), -EBUSY);

	ktest_log_start();
	KTEST_EXPECT_EQ(tc, cpu_up(7), -EINVAL);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("can't online cpu 7 because it is not configured as may-hotadd at boot time"));
	KTEST_EXPECT_EQ(tc, cpu_up(NR_CPUS + 1), -EINVAL);

	if (num_possible_cpus() < 2) {
		ktest_note(tc, "needs a possible processor that is not present (possible_cpus=4)");
		return;
	}
	/* Possible but not present. */
	KTEST_EXPECT_EQ(tc, cpu_up(1), -EINVAL);

	cpu_hotplug_disable();
	KTEST_EXPECT_EQ(tc, cpu_up(1), -EBUSY);
	KTEST_EXPECT_EQ(tc, cpu_down(1), -EBUSY);
	cpu_hotplug_enable();
	KTEST_EXPECT_EQ(tc, cpu_up(1), -EINVAL);

	ktest_log_start();
	cpu_hotplug_enable();
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("Unbalanced cpu hotplug enable"));
	KTEST_EXPECT_EQ(tc, cpu_up(1), -EINVAL);
}

static struct ktest_case cpuhp_cases[] = {
	KTEST_CASE(online_state_runs_in_the_hotplug_thread),
	KTEST_CASE(failing_startup_frees_the_state),
	KTEST_CASE(removing_state_with_instances_warns),
	KTEST_CASE(up_and_down_refusals),
};
KTEST_SUITE(cpuhp, cpuhp_cases);
