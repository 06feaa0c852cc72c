/* Affinity changes that wait for a line's next interrupt. */

#include <tarel/irq.h>

/* Temporary: deferred affinity moves come with vector moves (I/O APIC
 * and MSI issue); before them no move is ever pending, so there is
 * nothing to carry out. */
extern "C" void irq_move_irq(struct irq_data *idata)
{
}
