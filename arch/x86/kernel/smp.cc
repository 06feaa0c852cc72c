/* Cross-processor interrupts of the scheduler. */
#include <tarel/bug.h>

/* Temporary: the reschedule interrupt comes with the local APIC's vectors
 * and SMP bring-up.  With one processor no wake-up targets another, so
 * reaching this is a fault worth one warning. */
extern "C" void smp_send_reschedule(int cpu)
{
	WARN_ONCE(1, "reschedule interrupt to processor %d cannot be sent yet\n", cpu);
}
