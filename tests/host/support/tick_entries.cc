/* What the tick's per-processor work and tickless idle call, for programs
 * without the scheduler, load balancing, RCU's tree, CPU-time timers or
 * the profiler.  Weak, so that
 * a test linking the real unit (the cputime and RCU objects) gets it. */
#include <tarel/compiler.h>
#include <tarel/types.h>

struct task_struct;

extern "C" {

__weak void account_process_tick(struct task_struct *p, int user_tick)
{
}

__weak void scheduler_tick(void)
{
}

__weak void rcu_check_callbacks(int user)
{
}

__weak void run_posix_cpu_timers(struct task_struct *tsk)
{
}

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
