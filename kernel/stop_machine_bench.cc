/* Stopper and hot-plug lock hot paths: a stop work on this processor
 * (queue, wake the stopper, switch to it and back), and a reader of the
 * hot-plug lock while no writer is about. */
#include <tarel/cpu.h>
#include <tarel/kbench.h>
#include <tarel/smp.h>
#include <tarel/stop_machine.h>

static int nothing(void *arg)
{
	return 0;
}

static void stop_self(struct kbench *b)
{
	(void)stop_one_cpu(raw_smp_processor_id(), nothing, nullptr);
}
KBENCH(stop_one_cpu_self, .op = stop_self, .iters = 2000);

static void read_lock_unlock(struct kbench *b)
{
	cpus_read_lock();
	cpus_read_unlock();
}
KBENCH(cpus_read_lock_unlock, .op = read_lock_unlock, .iters = 100000);
