/* The load-average fold for programs without run queues: the timekeeper
 * calls it at every jiffies update.  The scheduler's own tests link the
 * real unit with the fake run queues (tests/host/kernel/sched/fair.cmake),
 * and then this one is not linked. */
#include <tarel/sched/loadavg.h>

extern "C" void calc_global_load(unsigned long ticks)
{
}
