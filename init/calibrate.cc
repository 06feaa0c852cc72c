/* Delay-loop calibration state.  The calibration itself runs from the
 * start-up sequence once the timer ticks; until then the loop count is
 * the conservative default. */
#include <tarel/delay.h>

extern "C" {
unsigned long loops_per_jiffy = 1UL << 12;
unsigned long preset_lpj;
}

#include <tarel/start_kernel.h>

/* Temporary: Delay-loop calibration needs the timer tick. */
extern "C" void calibrate_delay(void)
{
}
