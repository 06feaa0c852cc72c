/* Time keeping. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Time keeping comes with its subsystem. */
extern "C" void timekeeping_init(void)
{
}

#include <tarel/timekeeping.h>

/* Temporary: no clock is read until time keeping lands: time stands at 0. */
extern "C" ktime_t ktime_get(void)
{
	return 0;
}
