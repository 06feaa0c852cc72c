/* Processor numbers. */
#ifndef _TAREL_SMP_H
#define _TAREL_SMP_H

#include <asm/smp.h>
#include <tarel/threads.h>

/* The checked form that reports preemptible callers comes with the
 * processor and context functions; both read the same number. */
#define smp_processor_id() raw_smp_processor_id()
#define get_cpu() ({ preempt_disable(); smp_processor_id(); })
#define put_cpu() preempt_enable()

struct cpumask;

/* A function run on another processor through a cross-CPU call, with
 * interrupts off there. */
typedef void (*smp_call_func_t)(void *info);

extern "C" {
/* Runs func(info) on every online processor of the mask except this one;
 * with wait, returns once all of them finished.  Preemption off. */
void smp_call_function_many(const struct cpumask *mask, smp_call_func_t func, void *info,
			    bool wait);
/* The same over all other online processors; returns 0. */
int smp_call_function(smp_call_func_t func, void *info, int wait);
/* On every online processor, this one included (interrupts off here
 * too); returns 0. */
int on_each_cpu(smp_call_func_t func, void *info, int wait);
}

#endif
