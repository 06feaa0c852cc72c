/* What an interrupt handler reports; the results of a line's handlers are
 * OR-ed together. */
#ifndef _TAREL_IRQRETURN_H
#define _TAREL_IRQRETURN_H

enum irqreturn {
	IRQ_NONE = 0,	      /* not this device's event */
	IRQ_HANDLED = 1,      /* handled */
	IRQ_WAKE_THREAD = 2,  /* wake the handler thread */
};
typedef enum irqreturn irqreturn_t;

#define IRQ_RETVAL(x) ((x) ? IRQ_HANDLED : IRQ_NONE)

#endif
