/* The register frame of the interrupt being handled on this processor,
 * and the entry and exit steps every system-vector handler takes. */
#ifndef _ASM_X86_IRQ_REGS_H
#define _ASM_X86_IRQ_REGS_H

#include <asm/apic.h>
#include <asm/hardirq.h>
#include <tarel/interrupt.h>
#include <tarel/percpu.h>

struct pt_regs;

DECLARE_PER_CPU(struct pt_regs *, irq_regs);

static inline struct pt_regs *get_irq_regs(void)
{
	return __this_cpu_read(irq_regs);
}

/* Installs new_regs and returns the frame to put back. */
static inline struct pt_regs *set_irq_regs(struct pt_regs *new_regs)
{
	struct pt_regs *old_regs = __this_cpu_read(irq_regs);

	__this_cpu_write(irq_regs, new_regs);
	return old_regs;
}

static inline struct pt_regs *entering_irq(struct pt_regs *regs)
{
	struct pt_regs *old_regs = set_irq_regs(regs);

	irq_enter();
	__this_cpu_write(irq_stat.qhv_cpu_l1tf_flush_l1d, 1);
	return old_regs;
}

/* The same, signalling end of interrupt before the work. */
static inline struct pt_regs *entering_ack_irq(struct pt_regs *regs)
{
	struct pt_regs *old_regs = entering_irq(regs);

	apic_eoi();
	return old_regs;
}

static inline void exiting_irq(struct pt_regs *old_regs)
{
	irq_exit();
	set_irq_regs(old_regs);
}

#endif
