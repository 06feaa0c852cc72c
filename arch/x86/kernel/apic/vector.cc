/* The vector domain: interrupt vectors of the local APIC. */

#include <asm/hw_irq.h>

/* Temporary: the vector domain (local APIC and vectors issue) sizes the
 * legacy range and sets up its matrix here; until then nothing is
 * preallocated and there is nothing to set up. */
extern "C" int arch_probe_nr_irqs(void)
{
	return 0;
}

extern "C" int arch_early_irq_init(void)
{
	return 0;
}
