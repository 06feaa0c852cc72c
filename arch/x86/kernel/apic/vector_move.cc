/* Completing a vector move when a CPU goes away. */

#include <tarel/irqdesc.h>

/* Temporary: vector moves and their clean-up come with SMP bring-up; with
 * one processor no move is ever in progress, so there is none to finish.
 * Replaced by the vector domain's own completion then. */
extern "C" void irq_force_complete_move(struct irq_desc *desc)
{
}
