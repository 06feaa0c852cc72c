/* Wake-up sources of system sleep. */

#include <tarel/suspend.h>

/* Temporary: system sleep (power-management issues) records here which
 * interrupt line woke the system; until then the report goes nowhere. */
extern "C" void pm_system_irq_wakeup(unsigned int irq_number)
{
}
