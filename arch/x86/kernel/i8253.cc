/* The PIT as the global tick device when no HPET is usable. */
#include <tarel/clockchips.h>
#include <tarel/i8253.h>

extern "C" void setup_pit_timer(void)
{
	clockevent_i8253_init(true);
	global_clock_event = &i8253_clockevent;
}
