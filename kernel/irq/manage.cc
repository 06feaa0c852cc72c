/* Installing interrupt handlers. */

#include <tarel/errno.h>
#include <tarel/interrupt.h>

/* The actions installed so far, for the interrupt core to take over. */
static struct irqaction *recorded_actions[16];

/* Temporary: interrupt lines are set up by the interrupt core; until it
 * lands an action for a legacy line is only recorded, and its handler does
 * not run. */
extern "C" int setup_irq(unsigned int irq, struct irqaction *act)
{
	if (irq >= sizeof(recorded_actions) / sizeof(recorded_actions[0]))
		return -EINVAL;
	if (recorded_actions[irq])
		return -EBUSY;
	act->irq = irq;
	recorded_actions[irq] = act;
	return 0;
}

/* Temporary: see setup_irq; no line other than the recorded legacy ones
 * can be requested yet. */
extern "C" int request_irq(unsigned int irq, irq_handler_t handler, unsigned long flags,
			   const char *name, void *dev)
{
	return -ENOSYS;
}

/* Temporary: see setup_irq. */
extern "C" const void *free_irq(unsigned int irq, void *dev_id)
{
	return nullptr;
}

/* Temporary: see setup_irq. */
extern "C" void disable_irq(unsigned int irq)
{
}

/* Temporary: see setup_irq. */
extern "C" void enable_irq(unsigned int irq)
{
}

/* Temporary: see setup_irq. */
extern "C" int irq_set_affinity(unsigned int irq, const struct cpumask *cpumask)
{
	return -ENOSYS;
}

/* The action recorded for a legacy line, or NULL. */
struct irqaction *irq_recorded_action(unsigned int irq)
{
	return irq < 16 ? recorded_actions[irq] : nullptr;
}
