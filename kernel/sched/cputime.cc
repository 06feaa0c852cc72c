/* CPU-time accounting.
 *
 * Time is sampled at the tick: each tick, less what a hypervisor stole,
 * is charged to the interrupted task as user or system time, or to the
 * CPU as idle or I/O-wait time.  The per-CPU usage table is written only
 * by its own CPU with interrupts off, so it needs no lock.
 * cputime_adjust later splits a task's precise run time in the ratio of
 * its sampled ticks, serialised on prev->lock so that neither part it
 * reports ever decreases. */
#include <asm/paravirt.h>
#include <tarel/bottom_half.h>
#include <tarel/jiffies.h>
#include <tarel/kernel.h>
#include <tarel/kernel_stat.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>
#include <tarel/sched/cputime.h>
#include <tarel/spinlock.h>

#include "sched.h"

DEFINE_PER_CPU(struct kernel_cpustat, kernel_cpustat);

/* Temporary: the accounting controller's per-field charge comes with
 * control groups. */
static void cpuacct_account_field(struct task_struct *p, int index, u64 val)
{
}

/* Temporary: the default hierarchy's CPU statistics come with control
 * groups; every task is in the root group, which is not charged. */
static void cgroup_account_cputime_field(struct task_struct *p, enum cpu_usage_stat index,
					 u64 delta_exec)
{
}

/* Temporary: process accounting comes with its subsystem. */
static void acct_account_cputime(struct task_struct *p)
{
}

/* Temporary: process CPU-time timers come with POSIX CPU timers; no
 * thread group has a running timer to feed. */
static void account_group_user_time(struct task_struct *p, u64 cputime)
{
}

static void account_group_system_time(struct task_struct *p, u64 cputime)
{
}

static void task_group_account_field(struct task_struct *p, enum cpu_usage_stat index, u64 tmp)
{
	__this_cpu_add(kernel_cpustat.cpustat[index], tmp);
	cgroup_account_cputime_field(p, index, tmp);
	cpuacct_account_field(p, index, tmp);
}

/* The time a hypervisor ran something else on this CPU since the last
 * call, at most maxtime; charged as steal. */
static u64 steal_account_process_time(u64 maxtime)
{
	if (static_branch_unlikely(&paravirt_steal_enabled)) {
		struct rq *rq = this_rq();
		u64 steal = paravirt_steal_clock(smp_processor_id()) - rq->prev_steal_time;

		if (steal > maxtime)
			steal = maxtime;
		account_steal_time(steal);
		rq->prev_steal_time += steal;
		return steal;
	}
	return 0;
}

extern "C" {

void account_user_time(struct task_struct *p, u64 cputime)
{
	p->utime += cputime;
	account_group_user_time(p, cputime);
	task_group_account_field(p, task_nice(p) > 0 ? CPUTIME_NICE : CPUTIME_USER, cputime);
	acct_account_cputime(p);
}

void account_guest_time(struct task_struct *p, u64 cputime)
{
	u64 *cpustat = kcpustat_this_cpu->cpustat;

	account_group_user_time(p, cputime);
	p->utime += cputime;
	p->gtime += cputime;
	if (task_nice(p) > 0) {
		task_group_account_field(p, CPUTIME_NICE, cputime);
		cpustat[CPUTIME_GUEST_NICE] += cputime;
	} else {
		task_group_account_field(p, CPUTIME_USER, cputime);
		cpustat[CPUTIME_GUEST] += cputime;
	}
}

void account_system_index_time(struct task_struct *p, u64 cputime, enum cpu_usage_stat index)
{
	p->stime += cputime;
	account_group_system_time(p, cputime);
	task_group_account_field(p, index, cputime);
	acct_account_cputime(p);
}

/* hardirq_offset is the interrupt level the caller itself added (the
 * tick's own hard interrupt). */
void account_system_time(struct task_struct *p, int hardirq_offset, u64 cputime)
{
	enum cpu_usage_stat index;

	if ((p->flags & PF_VCPU) && irq_count() == (unsigned long)hardirq_offset) {
		account_guest_time(p, cputime);
		return;
	}

	if (hardirq_count() != (unsigned long)hardirq_offset)
		index = CPUTIME_IRQ;
	else if (in_serving_softirq())
		index = CPUTIME_SOFTIRQ;
	else
		index = CPUTIME_SYSTEM;
	account_system_index_time(p, cputime, index);
}

void account_steal_time(u64 cputime)
{
	kcpustat_this_cpu->cpustat[CPUTIME_STEAL] += cputime;
}

void account_idle_time(u64 cputime)
{
	u64 *cpustat = kcpustat_this_cpu->cpustat;

	if (atomic_read(&this_rq()->nr_iowait) > 0)
		cpustat[CPUTIME_IOWAIT] += cputime;
	else
		cpustat[CPUTIME_IDLE] += cputime;
}

/* From the tick, interrupts off, for the current task. */
void account_process_tick(struct task_struct *p, int user_tick)
{
	u64 cputime = TICK_NSEC;
	u64 steal = steal_account_process_time(ULONG_MAX);

	if (steal >= cputime)
		return;
	cputime -= steal;

	if (user_tick)
		account_user_time(p, cputime);
	else if (p != this_rq()->idle || irq_count() != HARDIRQ_OFFSET)
		account_system_time(p, HARDIRQ_OFFSET, cputime);
	else
		account_idle_time(cputime);
}

void account_idle_ticks(unsigned long ticks)
{
	u64 cputime = (u64)ticks * TICK_NSEC;
	u64 steal = steal_account_process_time(ULONG_MAX);

	if (steal >= cputime)
		return;
	account_idle_time(cputime - steal);
}

void prev_cputime_init(struct prev_cputime *prev)
{
	prev->utime = prev->stime = 0;
	raw_spin_lock_init(&prev->lock);
}

} /* extern "C" */

/* a × b / c exactly, for a quotient known to fit in 64 bits (a ≤ c). */
static u64 mul_u64_u64_div_u64(u64 a, u64 b, u64 c)
{
	unsigned __int128 prod = (unsigned __int128)a * b;
	u64 q, r;

	asm("divq %[c]" : "=a"(q), "=d"(r) : "a"((u64)prod), "d"((u64)(prod >> 64)), [c] "rm"(c));
	return q;
}

/* stime × rtime / total (stime ≤ total) in 32-bit pieces: shift precision
 * away until all three fit in 32 bits, balancing stime against rtime
 * first.  A run time so far beyond the sampled total that the halvings
 * would take the total to 0 (a division by zero) is divided exactly. */
static u64 scale_stime(u64 stime, u64 rtime, u64 total)
{
	const u64 stime0 = stime, rtime0 = rtime, total0 = total;

	for (;;) {
		if (stime > rtime) {
			u64 t = stime;

			stime = rtime;
			rtime = t;
		}
		if (total >> 32)
			goto drop_precision;
		if (!(rtime >> 32))
			break;
		if (stime >> 31)
			goto drop_precision;
		stime <<= 1;
		rtime >>= 1;
		continue;
drop_precision:
		if (total < 2)
			return mul_u64_u64_div_u64(stime0, rtime0, total0);
		rtime >>= 1;
		total >>= 1;
	}
	return (u64)(u32)stime * (u64)(u32)rtime / (u32)total;
}

extern "C" void cputime_adjust(struct task_cputime *curr, struct prev_cputime *prev, u64 *ut,
			       u64 *st)
{
	unsigned long flags;
	u64 rtime, stime, utime;

	raw_spin_lock_irqsave(&prev->lock, flags);
	rtime = curr->sum_exec_runtime;

	/* Run time that did not grow (or went back) keeps the last split. */
	if (prev->stime + prev->utime >= rtime)
		goto out;

	stime = curr->stime;
	utime = curr->utime;
	if (stime == 0)
		utime = rtime;
	else if (utime == 0)
		stime = rtime;
	else
		stime = scale_stime(stime, rtime, stime + utime);

	if (stime < prev->stime)
		stime = prev->stime;
	utime = rtime - stime;
	if (utime < prev->utime) {
		utime = prev->utime;
		stime = rtime - utime;
	}
	prev->stime = stime;
	prev->utime = utime;
out:
	*ut = prev->utime;
	*st = prev->stime;
	raw_spin_unlock_irqrestore(&prev->lock, flags);
}

extern "C" void task_cputime_adjusted(struct task_struct *p, u64 *ut, u64 *st)
{
	struct task_cputime cputime = {
		.utime = p->utime,
		.stime = p->stime,
		.sum_exec_runtime = p->se.sum_exec_runtime,
	};

	cputime_adjust(&cputime, &p->prev_cputime, ut, st);
}
