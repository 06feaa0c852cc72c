/* Per-processor event counts: all interrupt events and the runs of each
 * soft interrupt. */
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
}

#endif
