/* Swap devices.
 *
 * Temporary: swap comes with reclaim; until then there is no swap space
 * to report. */
#include <tarel/sysinfo.h>

extern "C" void si_swapinfo(struct sysinfo *val)
{
	val->freeswap = 0;
	val->totalswap = 0;
}
