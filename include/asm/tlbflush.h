#ifndef _ASM_TLBFLUSH_H
#define _ASM_TLBFLUSH_H

#include <tarel/percpu-defs.h>
#include <asm/special_insns.h>

/* Per-processor state of the address-space switch; only the control
 * register 4 shadow is used so far. */
struct tlb_state {
	unsigned long cr4;
};
DECLARE_PER_CPU(struct tlb_state, cpu_tlbstate);

/* Initialise the shadow of control register 4 from the register. */
static inline void cr4_init_shadow(void)
{
	this_cpu_write(cpu_tlbstate.cr4, __read_cr4());
}

static inline unsigned long cr4_read_shadow(void)
{
	return this_cpu_read(cpu_tlbstate.cr4);
}

/* Set or clear bits of this processor's control register 4, keeping the
 * shadow in step.  The register is written only when it changes.  Callers
 * keep the task on this processor (interrupts or preemption off, or
 * start-up on the boot processor). */
static inline void __cr4_set(unsigned long cr4)
{
	this_cpu_write(cpu_tlbstate.cr4, cr4);
	__write_cr4(cr4);
}

static inline void cr4_set_bits(unsigned long mask)
{
	unsigned long cr4 = this_cpu_read(cpu_tlbstate.cr4);

	if ((cr4 | mask) != cr4)
		__cr4_set(cr4 | mask);
}

static inline void cr4_clear_bits(unsigned long mask)
{
	unsigned long cr4 = this_cpu_read(cpu_tlbstate.cr4);

	if ((cr4 & ~mask) != cr4)
		__cr4_set(cr4 & ~mask);
}

#endif
