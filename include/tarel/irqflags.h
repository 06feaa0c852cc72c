/* Local interrupt control.  The flags word of the save/restore pairs is an
 * unsigned long; code that restores must restore what it saved. */
#ifndef _TAREL_IRQFLAGS_H
#define _TAREL_IRQFLAGS_H

#include <asm/irqflags.h>
#include <tarel/compiler.h>

#define local_irq_enable() arch_local_irq_enable()
#define local_irq_disable() arch_local_irq_disable()
#define local_irq_save(flags)                                                    \
	do {                                                                     \
		static_assert(__same_type(flags, unsigned long),                 \
			      "interrupt flags are an unsigned long");            \
		(flags) = arch_local_irq_save();                                 \
	} while (0)
#define local_irq_restore(flags) arch_local_irq_restore(flags)
#define local_save_flags(flags) ((flags) = arch_local_save_flags())
#define irqs_disabled() arch_irqs_disabled()
#define irqs_disabled_flags(flags) arch_irqs_disabled_flags(flags)

#endif
