/* The fair class as far as the priority code tests it: a name to compare
 * with.  Re-weighting a queued task needs run queues, which most host
 * tests do not have; the fair class's own tests link the class itself
 * (kernel/sched/fair.cmake), and then this unit is not linked. */
#include "../../../kernel/sched/sched.h"

extern "C" const struct sched_class fair_sched_class = {};

extern "C" void reweight_task(struct task_struct *p, int prio)
{
}

/* The initial task's group. */
struct task_group root_task_group;
