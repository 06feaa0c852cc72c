/* The preemption count of the running processor. */
#ifndef _ASM_X86_PREEMPT_H
#define _ASM_X86_PREEMPT_H

#include <tarel/percpu-defs.h>

DECLARE_PER_CPU(int, __preempt_count);

static __always_inline int preempt_count(void)
{
	return this_cpu_read(__preempt_count);
}
static __always_inline void preempt_count_set(int pc)
{
	this_cpu_write(__preempt_count, pc);
}
static __always_inline void __preempt_count_add(int val)
{
	this_cpu_add(__preempt_count, val);
}
static __always_inline void __preempt_count_sub(int val)
{
	this_cpu_sub(__preempt_count, val);
}

#endif
