/* Host stand-in for stop-machine: a test process's other threads are not
 * stopped; the function runs in the caller with interrupts off, as it
 * would on a machine with one processor online. */
#include <tarel/irqflags.h>
#include <tarel/stop_machine.h>

extern "C" int stop_machine(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus)
{
	unsigned long flags;
	int ret;

	local_irq_save(flags);
	ret = fn(data);
	local_irq_restore(flags);
	return ret;
}
