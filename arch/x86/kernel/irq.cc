/* Per-processor interrupt statistics.
 *
 * Temporary: only the record lives here so far; the interrupt dispatch
 * code that counts most of it and prints it in /proc/interrupts comes
 * with the interrupt vectors. */

#include <asm/hardirq.h>

DEFINE_PER_CPU(irq_cpustat_t, irq_stat);
