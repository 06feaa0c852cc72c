/* One-shot mode of the tick devices. */

#include "tick-internal.h"

#include <tarel/errno.h>

/* Temporary: the tick devices come with the tick; until then no processor
 * runs in one-shot mode and no device is programmed. */
extern "C" int tick_oneshot_mode_active(void)
{
	return 0;
}

/* Temporary: see tick_oneshot_mode_active. */
extern "C" int tick_program_event(ktime_t expires, int force)
{
	return 0;
}

/* Temporary: see tick_oneshot_mode_active. */
extern "C" int tick_init_highres(void)
{
	return -ENODEV;
}
