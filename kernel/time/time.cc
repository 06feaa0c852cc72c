/* Time-structure operations. */

#include <tarel/time64.h>

extern "C" void set_normalized_timespec64(struct timespec64 *ts, time64_t sec, s64 nsec)
{
	while (nsec >= NSEC_PER_SEC) {
		nsec -= NSEC_PER_SEC;
		++sec;
	}
	while (nsec < 0) {
		nsec += NSEC_PER_SEC;
		--sec;
	}
	ts->tv_sec = sec;
	ts->tv_nsec = (long)nsec;
}

extern "C" struct timespec64 ns_to_timespec64(const s64 nsec)
{
	struct timespec64 ts = {0, 0};
	s32 rem;

	if (!nsec)
		return ts;

	ts.tv_sec = nsec / NSEC_PER_SEC;
	rem = (s32)(nsec % NSEC_PER_SEC);
	if (rem < 0) {
		ts.tv_sec--;
		rem += NSEC_PER_SEC;
	}
	ts.tv_nsec = rem;
	return ts;
}

struct timezone sys_tz;
