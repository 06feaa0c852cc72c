/* Performance-event support of the x86 processors. */

/* Temporary: the microcode check of the performance counters comes with
 * the performance-event code; there are no counters in use before it. */
extern "C" void perf_check_microcode(void)
{
}
