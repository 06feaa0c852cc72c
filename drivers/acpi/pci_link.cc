/* PCI interrupt links and the penalties that steer their choice of IRQ.
 *
 * Temporary: interrupt links come with the ACPI namespace scan; until
 * then no penalty is kept, so the SCI's is not recorded either. */

#include <tarel/acpi.h>

extern "C" void acpi_penalize_sci_irq(int irq, int trigger, int polarity)
{
}
