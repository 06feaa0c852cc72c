/* What the tree's host-tested units call in the rest of RCU, the
 * scheduler and tracing, for host tests that do not bring their own:
 * weak, so that a test's own definition wins. */
#include <tarel/rcupdate.h>
#include <tarel/sched.h>

#include "../../../../kernel/rcu/tree.h"

extern "C" {
__attribute__((weak)) struct list_head rcu_struct_flavors = LIST_HEAD_INIT(rcu_struct_flavors);
__attribute__((weak)) bool rcu_kick_kthreads;
__attribute__((weak)) bool rcu_tick_seen;

__attribute__((weak)) void force_quiescent_state(struct rcu_state *rsp)
{
}

__attribute__((weak)) bool rcu_gp_in_progress(struct rcu_state *rsp)
{
	return rcu_seq_state(rcu_seq_current(&rsp->gp_seq));
}

/* Sleepable RCU's clean-up flushes its work; nothing is queued here. */
__attribute__((weak)) bool flush_delayed_work(struct delayed_work *dwork)
{
	return false;
}

__attribute__((weak)) const char *gp_state_getname(short gs)
{
	return "???";
}

__attribute__((weak)) void rcu_request_urgent_qs_task(struct task_struct *t)
{
}

__attribute__((weak)) void arch_trigger_cpumask_backtrace(const struct cpumask *mask, bool exclude_self)
{
}

__attribute__((weak)) void sched_show_task(struct task_struct *p)
{
}

__attribute__((weak)) void dump_cpu_task(int cpu)
{
}

__attribute__((weak)) void resched_cpu(int cpu)
{
}

__attribute__((weak)) void tracing_off(void)
{
}

__attribute__((weak)) void ftrace_dump(int oops_dump_mode)
{
}
}
