/* Favoured-core support (ITMT): a packing priority per CPU, given by the
 * frequency driver to the threads of each core, that the scheduler's
 * asymmetric packing uses to prefer the fastest cores.
 *
 * Priorities are written at CPU bring-up and read by the scheduler
 * without locking; an int is read and written whole.
 *
 * Temporary: switching ITMT on and off (sched_set_itmt_support and the
 * "sched_itmt_enabled" sysctl) comes with the sysctl tables; until then
 * ITMT stays off and the priorities only order the CPUs. */
#include <asm/topology.h>
#include <tarel/compiler.h>
#include <tarel/cpumask.h>
#include <tarel/percpu.h>
#include <tarel/sched/topology.h>

extern "C" {
extern int smp_num_siblings;
/* ITMT in use: the SMT and cache levels pack by priority. */
int sysctl_sched_itmt_enabled;
}

static DEFINE_PER_CPU_READ_MOSTLY(int, sched_core_priority);

extern "C" int arch_asym_cpu_priority(int cpu)
{
	return READ_ONCE(per_cpu(sched_core_priority, cpu));
}

/* The i-th thread (from 1) of the core gets smp_num_siblings x prio / i:
 * a core's first thread is preferred over any other's second. */
extern "C" void sched_set_itmt_core_prio(int prio, int core_cpu)
{
	int i = 0;
	unsigned int cpu;

	for_each_cpu(cpu, topology_sibling_cpumask(core_cpu)) {
		int smt_prio;

		i++;
		smt_prio = prio * smp_num_siblings / i;
		WRITE_ONCE(per_cpu(sched_core_priority, cpu), smt_prio);
	}
}
