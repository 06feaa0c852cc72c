/* Per-CPU variables.
 *
 * Every per-CPU access goes through __per_cpu_offset[cpu] added to the
 * variable's address, which is the layout the per-CPU areas keep once they
 * are set up.  Until then every offset is 0: all processors share the one
 * copy in the image, which is correct because only the boot processor
 * runs.  Setting up the per-CPU areas moves the definitions into the
 * per-CPU template section and fills in the offsets; callers do not
 * change. */
#ifndef _LINUX_PERCPU_DEFS_H
#define _LINUX_PERCPU_DEFS_H

#include <asm/smp.h>
#include <linux/compiler.h>
#include <linux/threads.h>

extern "C" unsigned long __per_cpu_offset[NR_CPUS];

#define DECLARE_PER_CPU(type, name) extern "C" __typeof__(type) name
#define DEFINE_PER_CPU(type, name) __typeof__(type) name

#define per_cpu_offset(cpu) (__per_cpu_offset[(cpu)])
#define per_cpu_ptr(ptr, cpu)                                                    \
	((__typeof__(ptr))((unsigned long)(ptr) + per_cpu_offset(cpu)))
#define raw_cpu_ptr(ptr) per_cpu_ptr(ptr, raw_smp_processor_id())
#define this_cpu_ptr(ptr) raw_cpu_ptr(ptr)
#define per_cpu(var, cpu) (*per_cpu_ptr(&(var), (cpu)))

/* Single accesses of this processor's copy.  Callers keep the task on this
 * processor (interrupts, preemption or migration disabled) whenever they
 * need several accesses to hit the same copy. */
#define this_cpu_read(var) READ_ONCE(*raw_cpu_ptr(&(var)))
#define this_cpu_write(var, val) WRITE_ONCE(*raw_cpu_ptr(&(var)), (val))
#define this_cpu_add(var, val)                                                   \
	do {                                                                     \
		auto *__pcp = raw_cpu_ptr(&(var));                               \
		WRITE_ONCE(*__pcp, *__pcp + (val));                              \
	} while (0)
#define this_cpu_sub(var, val) this_cpu_add(var, -(val))
#define this_cpu_inc(var) this_cpu_add(var, 1)
#define this_cpu_dec(var) this_cpu_sub(var, 1)
#define __this_cpu_read this_cpu_read
#define __this_cpu_write this_cpu_write
#define __this_cpu_add this_cpu_add
#define __this_cpu_inc this_cpu_inc
#define __this_cpu_dec this_cpu_dec

#endif
