/* Performance-event support of the x86 processors. */

/* Temporary: the microcode check of the performance counters comes with
 * the performance-event code; there are no counters in use before it. */
extern "C" void perf_check_microcode(void)
{
}

#include <tarel/jump_label.h>

/* Temporary: the performance-event code switches this on while the
 * "rdpmc" mode lets every process read the counters; until it exists
 * nobody may. */
extern "C" {
DEFINE_STATIC_KEY_FALSE(rdpmc_always_available_key);
}
