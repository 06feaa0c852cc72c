/* CPU hot-plug state machine. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The boot processor's hot-plug state comes with CPU hot-plug. */
extern "C" void boot_cpu_hotplug_init(void)
{
}

#include <tarel/cpuhotplug.h>
#include <tarel/cpumask.h>
#include <tarel/mutex.h>

/* One step of the hot-plug state machine. */
struct cpuhp_step {
	const char *name;
	int (*startup)(unsigned int cpu);
	int (*teardown)(unsigned int cpu);
};

static struct cpuhp_step cpuhp_steps[CPUHP_ONLINE + 1];
static DEFINE_MUTEX(cpuhp_state_mutex);

/* Temporary: until the hot-plug state machine lands (cross-CPU calls and
 * hot-plug issue) a fixed state's callbacks are only recorded, and with
 * invoke its start-up runs once for each processor already up (rolled
 * back by the tear-down when one fails); no processor goes down yet.
 * Dynamic states and multiple instances come with the state machine. */
extern "C" int __cpuhp_setup_state(enum cpuhp_state state, const char *name, bool invoke,
				   int (*startup)(unsigned int cpu),
				   int (*teardown)(unsigned int cpu), bool multi_instance)
{
	unsigned int cpu;
	int ret = 0;

	if (state <= CPUHP_OFFLINE || state >= CPUHP_ONLINE || !name || multi_instance)
		return -EINVAL;
	mutex_lock(&cpuhp_state_mutex);
	struct cpuhp_step *sp = &cpuhp_steps[state];
	if (sp->name) {
		ret = -EBUSY;
		goto out;
	}
	sp->name = name;
	sp->startup = startup;
	sp->teardown = teardown;
	if (!invoke || !startup)
		goto out;
	for_each_online_cpu(cpu) {
		ret = startup(cpu);
		if (!ret)
			continue;
		/* Roll the processors already done back. */
		unsigned int done;
		for_each_online_cpu(done) {
			if (done == cpu)
				break;
			if (teardown)
				(void)teardown(done);
		}
		sp->name = nullptr;
		sp->startup = sp->teardown = nullptr;
		break;
	}
out:
	mutex_unlock(&cpuhp_state_mutex);
	return ret;
}

/* Temporary: the bring-up hand-shake of a processor's idle task comes
 * with CPU hot-plug. */
extern "C" void cpuhp_online_idle(int state)
{
}

/* Temporary: the take-down report of a processor's idle task comes with
 * CPU hot-plug; no processor goes off line yet. */
extern "C" void cpuhp_report_idle_dead(void)
{
}

#include <tarel/cpu.h>

/* Temporary: no processor comes or goes before CPU hot-plug lands, so the
 * reader side of the hot-plug lock has nothing to hold off; the hot-plug
 * lock replaces these. */
extern "C" void cpus_read_lock(void)
{
}

extern "C" void cpus_read_unlock(void)
{
}
