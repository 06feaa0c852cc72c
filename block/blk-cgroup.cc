/* Block-I/O control groups.
 *
 * Temporary: no control group throttles block I/O yet; the block-I/O
 * controller replaces this. */

extern "C" void blkcg_maybe_throttle_current(void)
{
}
