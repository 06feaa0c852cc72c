/* Timer file descriptors. */

/* Temporary: timer file descriptors come with the file-descriptor
 * interfaces; none exists to be told of a clock change. */
extern "C" void timerfd_clock_was_set(void)
{
}
