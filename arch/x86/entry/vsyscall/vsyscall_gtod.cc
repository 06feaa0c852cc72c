/* Publishing the time to the user-space time page. */

#include <tarel/timekeeper_internal.h>

/* Temporary: the user-space time page comes with the virtual system-call
 * page; until then there is nothing to publish. */
extern "C" void update_vsyscall(struct timekeeper *tk)
{
}

/* Temporary: see update_vsyscall. */
extern "C" void update_vsyscall_tz(void)
{
}
