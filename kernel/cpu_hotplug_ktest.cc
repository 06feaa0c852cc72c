/* In-kernel suite of the hot-plug state machine on the processors that
 * are online: online states whose callbacks run in each processor's bound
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
#include <tarel/sprintf.h>
#include <tarel/string.h>

struct seen {
	int runs;
	int cpu;
	struct task_struct *in;
};

/* What the callbacks saw, by the processor they were called for. */
static struct seen up_seen[NR_CPUS], down_seen[NR_CPUS];
static int fail_on_cpu = -1;

static void forget_seen(void)
{
	memset(up_seen, 0, sizeof(up_seen));
	memset(down_seen, 0, sizeof(down_seen));
}

static int runs_of(const struct seen *seen)
{
	int runs = 0;

	for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++)
		runs += seen[cpu].runs;
	return runs;
}

static int note_up(unsigned int cpu)
{
	up_seen[cpu].runs++;
	up_seen[cpu].cpu = smp_processor_id();
	up_seen[cpu].in = current;
	return (int)cpu == fail_on_cpu ? -ENOSPC : 0;
}

static int note_down(unsigned int cpu)
{
	down_seen[cpu].runs++;
	down_seen[cpu].cpu = smp_processor_id();
	down_seen[cpu].in = current;
	return 0;
}

/* Each online processor's callbacks run once, on it, in its own bound
 * hot-plug thread. */
static void online_state_runs_in_the_hotplug_thread(struct ktest_case *tc)
{
	unsigned int cpu;
	char name[16];
	int state;

	forget_seen();
	state = cpuhp_setup_state(CPUHP_AP_ONLINE_DYN, "ktest:online", note_up, note_down);
	KTEST_ASSERT(tc, state >= CPUHP_AP_ONLINE_DYN && state <= CPUHP_AP_ONLINE_DYN_END);
	KTEST_EXPECT_EQ(tc, runs_of(up_seen), (int)num_online_cpus());
	for_each_online_cpu(cpu) {
		struct task_struct *cpuhp = up_seen[cpu].in;

		KTEST_EXPECT_EQ(tc, up_seen[cpu].runs, 1);
		KTEST_EXPECT_EQ(tc, up_seen[cpu].cpu, (int)cpu);
		KTEST_ASSERT(tc, cpuhp && cpuhp != current);
		snprintf(name, sizeof(name), "cpuhp/%u", cpu);
		KTEST_EXPECT(tc, !strcmp(cpuhp->comm, name));
		KTEST_EXPECT_EQ(tc, cpuhp->nr_cpus_allowed, 1);
		KTEST_EXPECT(tc, cpumask_test_cpu(cpu, cpuhp->cpus_ptr));
	}

	cpuhp_remove_state((enum cpuhp_state)state);
	KTEST_EXPECT_EQ(tc, runs_of(down_seen), (int)num_online_cpus());
	for_each_online_cpu(cpu) {
		KTEST_EXPECT_EQ(tc, down_seen[cpu].runs, 1);
		KTEST_EXPECT(tc, down_seen[cpu].in == up_seen[cpu].in);
	}

	/* Prepare-section states are only installed. */
	forget_seen();
	state = cpuhp_setup_state(CPUHP_BP_PREPARE_DYN, "ktest:prepare", note_up, note_down);
	KTEST_EXPECT(tc, state >= CPUHP_BP_PREPARE_DYN && state <= CPUHP_BP_PREPARE_DYN_END);
	KTEST_EXPECT_EQ(tc, runs_of(up_seen), 0);
	cpuhp_remove_state_nocalls((enum cpuhp_state)state);
}

/* A start-up that fails on the last online processor: the processors
 * before it are torn down again, the failing one is not, and the state
 * is free for the next user. */
static void failing_startup_frees_the_state(struct ktest_case *tc)
{
	unsigned int cpu, last = 0;
	int first, again;

	for_each_online_cpu(cpu)
		last = cpu;
	forget_seen();
	fail_on_cpu = (int)last;
	first = cpuhp_setup_state(CPUHP_AP_ONLINE_DYN, "ktest:fails", note_up, note_down);
	fail_on_cpu = -1;
	KTEST_EXPECT_EQ(tc, first, -ENOSPC);
	KTEST_EXPECT_EQ(tc, runs_of(up_seen), (int)num_online_cpus());
	for_each_online_cpu(cpu)
		KTEST_EXPECT_EQ(tc, down_seen[cpu].runs, cpu == last ? 0 : 1);

	again = cpuhp_setup_state_nocalls(CPUHP_AP_ONLINE_DYN, "ktest:again", note_up, note_down);
	KTEST_EXPECT(tc, again >= CPUHP_AP_ONLINE_DYN);
	cpuhp_remove_state_nocalls((enum cpuhp_state)again);
}

static int note_inst_down(unsigned int cpu, struct hlist_node *node)
{
	down_seen[cpu].runs++;
	return 0;
}

static void removing_state_with_instances_warns(struct ktest_case *tc)
{
	struct hlist_node inst = {};
	int state;

	forget_seen();
	state = cpuhp_setup_state_multi(CPUHP_AP_ONLINE_DYN, "ktest:multi", nullptr, note_inst_down);
	KTEST_ASSERT(tc, state > 0);
	KTEST_EXPECT_EQ(tc, cpuhp_state_add_instance((enum cpuhp_state)state, &inst), 0);

	ktest_log_start();
	cpuhp_remove_multi_state((enum cpuhp_state)state);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("which has instances left."));
	KTEST_EXPECT_EQ(tc, runs_of(down_seen), 0);
}

static void up_and_down_refusals(struct ktest_case *tc)
{
	unsigned int absent = nr_cpu_ids, cpu;

	/* The last processor online never goes. */
	if (num_online_cpus() == 1)
		KTEST_EXPECT_EQ(tc, cpu_down(0), -EBUSY);

	ktest_log_start();
	KTEST_EXPECT_EQ(tc, cpu_up(7), -EINVAL);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("can't online cpu 7 because it is not configured as may-hotadd at boot time"));
	KTEST_EXPECT_EQ(tc, cpu_up(NR_CPUS + 1), -EINVAL);

	for_each_possible_cpu(cpu) {
		if (!cpu_present(cpu)) {
			absent = cpu;
			break;
		}
	}
	if (absent >= nr_cpu_ids) {
		ktest_note(tc, "needs a possible processor that is not present (possible_cpus=4)");
		return;
	}
	/* Possible but not present. */
	KTEST_EXPECT_EQ(tc, cpu_up(absent), -EINVAL);

	cpu_hotplug_disable();
	KTEST_EXPECT_EQ(tc, cpu_up(absent), -EBUSY);
	KTEST_EXPECT_EQ(tc, cpu_down(absent), -EBUSY);
	cpu_hotplug_enable();
	KTEST_EXPECT_EQ(tc, cpu_up(absent), -EINVAL);

	ktest_log_start();
	cpu_hotplug_enable();
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("Unbalanced cpu hotplug enable"));
	KTEST_EXPECT_EQ(tc, cpu_up(absent), -EINVAL);
}

static struct ktest_case cpuhp_cases[] = {
	KTEST_CASE(online_state_runs_in_the_hotplug_thread),
	KTEST_CASE(failing_startup_frees_the_state),
	KTEST_CASE(removing_state_with_instances_warns),
	KTEST_CASE(up_and_down_refusals),
};
KTEST_SUITE(cpuhp, cpuhp_cases);
