/* Stop-machine. */

#include <tarel/errno.h>
#include <tarel/irqflags.h>
#include <tarel/stop_machine.h>

/* Temporary: the stopper threads come with cross-CPU calls and hot-plug.
 * Until then the function runs here with interrupts off, which stops
 * everything else while a single processor runs. */
extern "C" int stop_machine(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus)
{
	unsigned long flags;
	int ret;

	local_irq_save(flags);
	ret = fn(data);
	local_irq_restore(flags);
	return ret;
}

/* Temporary: with no stopper threads yet every stopper counts as
 * disabled; the moves that need one (a running task leaving a processor
 * its new affinity excludes) only arise with a second processor. */
extern "C" int stop_one_cpu(unsigned int cpu, cpu_stop_fn_t fn, void *arg)
{
	return -ENOENT;
}
