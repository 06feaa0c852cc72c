/* In-kernel suite "cpu_freeze", on four processors: freezing the
 * non-boot processors takes every one but the boot processor down and
 * enabling them brings each back; a processor that refuses to go down
 * stops the freeze where it is, and enabling brings back the ones it had
 * taken. */
#include <tarel/cpu.h>
#include <tarel/cpuhotplug.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/smp.h>

namespace {

constexpr unsigned int CPUS = 4;

bool four_cpus(struct ktest_case *tc)
{
	for (unsigned int cpu = 0; cpu < CPUS; cpu++) {
		if (!cpu_online(cpu)) {
			ktest_note(tc, "needs CPUs 0-%u online: skipped", CPUS - 1);
			return false;
		}
	}
	return true;
}

void expect_all_online(struct ktest_case *tc)
{
	for (unsigned int cpu = 0; cpu < CPUS; cpu++)
		KTEST_EXPECT(tc, cpu_online(cpu));
}

void freeze_leaves_the_boot_processor_alone(struct ktest_case *tc)
{
	if (!four_cpus(tc))
		return;
	ktest_log_start();
	int ret = freeze_secondary_cpus(0);
	unsigned int online = num_online_cpus();
	bool boot_online = cpu_online(0);

	enable_nonboot_cpus();
	ktest_log_stop();

	KTEST_EXPECT_EQ(tc, ret, 0);
	KTEST_EXPECT_EQ(tc, online, 1U);
	KTEST_EXPECT(tc, boot_online);
	expect_all_online(tc);
	KTEST_EXPECT(tc, ktest_log_has("Disabling non-boot CPUs ..."));
	KTEST_EXPECT(tc, ktest_log_has("Enabling non-boot CPUs ..."));
	KTEST_EXPECT(tc, ktest_log_has("CPU1 is up"));
	KTEST_EXPECT(tc, ktest_log_has("CPU2 is up"));
	KTEST_EXPECT(tc, ktest_log_has("CPU3 is up"));
}

/* A hot-plug state whose teardown refuses on one processor. */
int refusing_cpu = -1;

int refuse_down(unsigned int cpu)
{
	return (int)cpu == READ_ONCE(refusing_cpu) ? -EAGAIN : 0;
}

void refusal_stops_the_freeze(struct ktest_case *tc)
{
	if (!four_cpus(tc))
		return;
	int state = cpuhp_setup_state_nocalls(CPUHP_AP_ONLINE_DYN, "ktest:refuse", nullptr,
					      refuse_down);

	KTEST_ASSERT(tc, state >= CPUHP_AP_ONLINE_DYN);
	WRITE_ONCE(refusing_cpu, 2);
	ktest_log_start();
	int ret = freeze_secondary_cpus(0);
	bool online[CPUS];

	for (unsigned int cpu = 0; cpu < CPUS; cpu++)
		online[cpu] = cpu_online(cpu);
	enable_nonboot_cpus();
	ktest_log_stop();
	WRITE_ONCE(refusing_cpu, -1);
	cpuhp_remove_state_nocalls((enum cpuhp_state)state);

	KTEST_EXPECT_EQ(tc, ret, -EAGAIN);
	/* CPU 1 went before CPU 2 refused; CPU 3 was never asked. */
	KTEST_EXPECT(tc, online[0] && !online[1] && online[2] && online[3]);
	expect_all_online(tc);
	KTEST_EXPECT(tc, ktest_log_has("Error taking CPU2 down: -11"));
	KTEST_EXPECT(tc, ktest_log_has("Non-boot CPUs are not disabled"));
	KTEST_EXPECT(tc, ktest_log_has("CPU1 is up"));
	KTEST_EXPECT(tc, !ktest_log_has("CPU2 is up"));
}

struct ktest_case cpu_freeze_cases[] = {
	KTEST_CASE(freeze_leaves_the_boot_processor_alone),
	KTEST_CASE(refusal_stops_the_freeze),
};

} // namespace

KTEST_SUITE(cpu_freeze, cpu_freeze_cases);
