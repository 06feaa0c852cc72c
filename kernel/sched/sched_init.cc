/* Scheduler start-up. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Run queues come with the scheduler. */
extern "C" void sched_init(void)
{
}

/* Temporary: SMP scheduling comes with the scheduler. */
extern "C" void sched_init_smp(void)
{
}
