/* The /proc/irq entries of lines and of their actions. */
#ifndef _KERNEL_IRQ_PROC_H
#define _KERNEL_IRQ_PROC_H

struct irq_desc;
struct irqaction;

extern "C" {
void register_irq_proc(unsigned int irq, struct irq_desc *desc);
void unregister_irq_proc(unsigned int irq, struct irq_desc *desc);
void register_handler_proc(unsigned int irq, struct irqaction *action);
void unregister_handler_proc(unsigned int irq, struct irqaction *action);
}

#endif
