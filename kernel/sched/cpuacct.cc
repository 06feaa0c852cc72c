/* CPU-accounting groups.
 *
 * Temporary: the CPU accounting controller comes with control groups;
 * until then there is no group to charge. */
#include "sched.h"

extern "C" void cpuacct_charge(struct task_struct *tsk, u64 cputime)
{
}
