/* The processor idle framework: drivers with tables of idle states and
 * the governors choosing among them. */
#include <tarel/cpuidle.h>
#include <tarel/errno.h>

/* Temporary: parking a dead processor in the idle driver's deepest state
 * comes with the idle drivers (power management); until then there is no
 * driver, and the architecture parks it itself. */
extern "C" int cpuidle_play_dead(void)
{
	return -ENODEV;
}
