/* The irq_work self-interrupt of a host test: raising it is only counted,
 * and whether the machine has one is the test's choice. */
#include <asm/hw_irq.h>

extern "C" {
unsigned int tarel_host_irq_work_raised;
bool tarel_host_has_irq_work_interrupt = true;

void arch_irq_work_raise(void)
{
	__atomic_fetch_add(&tarel_host_irq_work_raised, 1, __ATOMIC_RELAXED);
}

bool arch_irq_work_has_interrupt(void)
{
	return tarel_host_has_irq_work_interrupt;
}
}
