/* What tickless idle and the profiler's tick call, for programs without
 * the scheduler, load balancing, RCU's tree or the profiler (the rest of
 * the tick's per-processor work is in stubs.cc).  Weak, so that a test
 * linking the real unit gets it. */
#include <tarel/compiler.h>
#include <tarel/types.h>

struct task_struct;

extern "C" {

__weak void profile_tick(int type)
{
}

__weak unsigned long nr_iowait_cpu(int cpu)
{
	return 0;
}

__weak int rcu_needs_cpu(u64 basemono, u64 *nextevt)
{
	*nextevt = ~0ULL >> 1;
	return 0;
}

__weak void nohz_balance_enter_idle(int cpu)
{
}

__weak void calc_load_nohz_start(void)
{
}

__weak void calc_load_nohz_stop(void)
{
}

__weak void cpu_load_update_nohz_start(void)
{
}

__weak void cpu_load_update_nohz_stop(void)
{
}

__weak void account_idle_ticks(unsigned long ticks)
{
}

} /* extern "C" */
