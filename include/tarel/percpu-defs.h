/* Per-CPU variables.
 *
 * DEFINE_PER_CPU places a variable in the per-CPU template section
 * (.data..percpu, linked at 0).  At start-up every possible processor gets
 * its own copy of the template (setup_per_cpu_areas); processor n's copy of
 * a variable lies at the variable's link address plus __per_cpu_offset[n].
 * The calling processor reaches its own copy through its GS base, which
 * holds the same offset (and so does its this_cpu_off).
 *
 * Before the copies exist every offset is BOOT_PERCPU_OFFSET, the template
 * itself, which the boot processor uses as its copy: whatever it writes
 * there (the control-register shadow is written even before the
 * uninitialised data are cleared) is carried into every copy.
 *
 * Only the accessors below may touch a per-CPU variable: its plain address
 * is an offset, not a place in memory.
 *
 * Host test builds (TAREL_HOSTED) have no GS base: per-CPU variables are
 * plain globals gathered in the section "tarel_percpu", which is processor
 * 0's copy (offset 0).  Every other thread of a test process is a
 * processor of its own: the first time it asks for its number it gets the
 * next free one and a copy of the section as it stood at program start
 * (tests/host/support/smp.cc). */
#ifndef _TAREL_PERCPU_DEFS_H
#define _TAREL_PERCPU_DEFS_H

#include <asm/percpu.h>
#include <tarel/compiler.h>
#include <tarel/threads.h>

extern "C" unsigned long __per_cpu_offset[NR_CPUS];

#ifdef TAREL_HOSTED
#define __PCPU_ATTRS(sec) __attribute__((__section__("tarel_percpu")))
#else
#define __PCPU_ATTRS(sec) __attribute__((__section__(".data..percpu" sec)))
#endif

#define DECLARE_PER_CPU_SECTION(type, name, sec) extern "C" __PCPU_ATTRS(sec) __typeof__(type) name
#define DEFINE_PER_CPU_SECTION(type, name, sec) __PCPU_ATTRS(sec) __typeof__(type) name

#define DECLARE_PER_CPU(type, name) DECLARE_PER_CPU_SECTION(type, name, "")
#define DEFINE_PER_CPU(type, name) DEFINE_PER_CPU_SECTION(type, name, "")
/* Placed first in the template. */
#define DECLARE_PER_CPU_FIRST(type, name) DECLARE_PER_CPU_SECTION(type, name, "..first")
#define DEFINE_PER_CPU_FIRST(type, name) DEFINE_PER_CPU_SECTION(type, name, "..first")
/* Whole pages, kept together at the start of the template. */
#define DECLARE_PER_CPU_PAGE_ALIGNED(type, name) DECLARE_PER_CPU_SECTION(type, name, "..page_aligned")
#define DEFINE_PER_CPU_PAGE_ALIGNED(type, name)                                  \
	DEFINE_PER_CPU_SECTION(type, name, "..page_aligned") __aligned(4096)
/* Read often, written rarely: kept apart from the busy variables. */
#define DECLARE_PER_CPU_READ_MOSTLY(type, name) DECLARE_PER_CPU_SECTION(type, name, "..read_mostly")
#define DEFINE_PER_CPU_READ_MOSTLY(type, name) DEFINE_PER_CPU_SECTION(type, name, "..read_mostly")

/* This processor's offset; every processor's copy holds its own. */
DECLARE_PER_CPU_READ_MOSTLY(unsigned long, this_cpu_off);

#define per_cpu_offset(cpu) (__per_cpu_offset[(cpu)])

/* The type of a per-CPU pointer once it is turned into a real address
 * (arrays decay to a pointer to their first element). */
#define __pcpu_ptr_type(ptr) __typeof__(&*(ptr))

#define per_cpu_ptr(ptr, cpu)                                                    \
	((__pcpu_ptr_type(ptr))((unsigned long)(ptr) + per_cpu_offset(cpu)))
#define per_cpu(var, cpu) (*per_cpu_ptr(&(var), (cpu)))

#ifdef TAREL_HOSTED

#include <asm/smp.h>

#define raw_cpu_ptr(ptr) per_cpu_ptr(ptr, raw_smp_processor_id())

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

#else /* !TAREL_HOSTED */

static __always_inline unsigned long percpu_detail::gs_base_offset(void)
{
	unsigned long off;

	__asm__ __volatile__("mov %%gs:%1, %0" : "=r"(off) : "m"(this_cpu_off));
	return off;
}

#define raw_cpu_ptr(ptr) ((__pcpu_ptr_type(ptr))((unsigned long)(ptr) + percpu_detail::gs_base_offset()))

/* Single accesses of this processor's copy, each one instruction on the
 * GS segment (so an interrupt cannot split it).  Callers keep the task on
 * this processor whenever they need several accesses to hit the same
 * copy. */
#define this_cpu_read(var) arch_this_cpu_read(var)
#define this_cpu_write(var, val) arch_this_cpu_write(var, val)
#define this_cpu_add(var, val) arch_this_cpu_add(var, val)

#endif /* TAREL_HOSTED */

#define this_cpu_ptr(ptr) raw_cpu_ptr(ptr)
#define this_cpu_sub(var, val) this_cpu_add(var, -(val))
#define this_cpu_inc(var) this_cpu_add(var, 1)
#define this_cpu_dec(var) this_cpu_sub(var, 1)
#define __this_cpu_read this_cpu_read
#define __this_cpu_write this_cpu_write
#define __this_cpu_add this_cpu_add
#define __this_cpu_inc this_cpu_inc
#define __this_cpu_dec this_cpu_dec
#define raw_cpu_read this_cpu_read
#define raw_cpu_write this_cpu_write

#include <asm/smp.h>

#endif
