/* Per-processor event counts (all interrupt events and the runs of each
 * soft interrupt) and CPU-time usage by kind, in nanoseconds. */
#ifndef _TAREL_KERNEL_STAT_H
#define _TAREL_KERNEL_STAT_H

#include <tarel/percpu-defs.h>
#include <tarel/types.h>

#define NR_SOFTIRQS 10

struct kernel_stat {
	unsigned long irqs_sum;
	unsigned int softirqs[NR_SOFTIRQS];
};

DECLARE_PER_CPU(struct kernel_stat, kstat);

enum cpu_usage_stat {
	CPUTIME_USER,
	CPUTIME_NICE,
	CPUTIME_SYSTEM,
	CPUTIME_SOFTIRQ,
	CPUTIME_IRQ,
	CPUTIME_IDLE,
	CPUTIME_IOWAIT,
	CPUTIME_STEAL,
	CPUTIME_GUEST,
	CPUTIME_GUEST_NICE,
	NR_STATS,
};

struct kernel_cpustat {
	u64 cpustat[NR_STATS];
};

DECLARE_PER_CPU(struct kernel_cpustat, kernel_cpustat);

#define kcpustat_this_cpu this_cpu_ptr(&kernel_cpustat)
#define kcpustat_cpu(cpu) per_cpu(kernel_cpustat, cpu)

struct task_struct;

#define kstat_this_cpu this_cpu_ptr(&kstat)
#define kstat_cpu(cpu) per_cpu(kstat, cpu)

static inline void kstat_incr_softirqs_this_cpu(unsigned int irq)
{
	__this_cpu_inc(kstat.softirqs[irq]);
}

static inline unsigned int kstat_softirqs_cpu(unsigned int irq, int cpu)
{
	return kstat_cpu(cpu).softirqs[irq];
}

extern "C" {
void kstat_incr_irq_this_cpu(unsigned int irq);
unsigned int kstat_irqs_cpu(unsigned int irq, int cpu);
unsigned int kstat_irqs(unsigned int irq);
unsigned int kstat_irqs_usr(unsigned int irq);

/* Tick-sampled CPU time (kernel/sched/cputime.cc).  At each tick, for the
 * current task: user_tick says the tick interrupted user mode. */
void account_process_tick(struct task_struct *p, int user_tick);
/* The ticks skipped while the tick was stopped in idle. */
void account_idle_ticks(unsigned long ticks);
void account_user_time(struct task_struct *p, u64 cputime);
void account_guest_time(struct task_struct *p, u64 cputime);
void account_system_time(struct task_struct *p, int hardirq_offset, u64 cputime);
void account_system_index_time(struct task_struct *p, u64 cputime, enum cpu_usage_stat index);
void account_steal_time(u64 cputime);
void account_idle_time(u64 cputime);
}

#endif
