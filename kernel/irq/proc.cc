/* Interrupt files in proc. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

#include "proc.h"

/* Temporary: the proc files of interrupts come with proc (the interrupt
 * statistics and control files); until then a line and its actions get no
 * entries. */
extern "C" void init_irq_proc(void)
{
}

extern "C" void register_irq_proc(unsigned int irq, struct irq_desc *desc)
{
}

extern "C" void unregister_irq_proc(unsigned int irq, struct irq_desc *desc)
{
}

extern "C" void register_handler_proc(unsigned int irq, struct irqaction *action)
{
}

extern "C" void unregister_handler_proc(unsigned int irq, struct irqaction *action)
{
}
