/* Publishing the time to user programs: the timekeeper's state copied into
 * the vvar page after every update, under the page's sequence count. */

#include <asm/barrier.h>
#include <asm/vgtod.h>
#include <tarel/clocksource.h>
#include <tarel/compiler.h>
#include <tarel/time64.h>
#include <tarel/timekeeper_internal.h>

struct vvar_page __vvar_page;
int vclocks_used;

namespace {

/* The writer's half of the sequence protocol: odd while the fields change. */
void gtod_write_begin(struct vsyscall_gtod_data *vdata)
{
	WRITE_ONCE(vdata->seq, vdata->seq + 1);
	smp_wmb();
}

void gtod_write_end(struct vsyscall_gtod_data *vdata)
{
	smp_wmb();
	WRITE_ONCE(vdata->seq, vdata->seq + 1);
}

} // namespace

/* Called by the timekeeper, with its lock held, after every update. */
extern "C" void update_vsyscall(struct timekeeper *tk)
{
	int vclock_mode = tk->tkr_mono.clock->archdata.vclock_mode;
	struct vsyscall_gtod_data *vdata = vsyscall_gtod();
	u32 shift = tk->tkr_mono.shift;

	gtod_write_begin(vdata);

	vclocks_used |= 1 << vclock_mode;
	vdata->vclock_mode = vclock_mode;
	vdata->cycle_last = tk->tkr_mono.cycle_last;
	vdata->mask = tk->tkr_mono.mask;
	vdata->mult = tk->tkr_mono.mult;
	vdata->shift = shift;

	vdata->wall_time_sec = (gtod_long_t)tk->xtime_sec;
	vdata->wall_time_snsec = tk->tkr_mono.xtime_nsec;

	/* Shifted nanoseconds add without losing the fraction; a carry past
	 * a second is at most one, but the loop keeps it obviously right. */
	vdata->monotonic_time_sec = (gtod_long_t)(tk->xtime_sec + tk->wall_to_monotonic.tv_sec);
	vdata->monotonic_time_snsec =
		tk->tkr_mono.xtime_nsec + ((u64)tk->wall_to_monotonic.tv_nsec << shift);
	while (vdata->monotonic_time_snsec >= ((u64)NSEC_PER_SEC << shift)) {
		vdata->monotonic_time_snsec -= (u64)NSEC_PER_SEC << shift;
		vdata->monotonic_time_sec++;
	}

	vdata->wall_time_coarse_sec = (gtod_long_t)tk->xtime_sec;
	vdata->wall_time_coarse_nsec = (gtod_long_t)(tk->tkr_mono.xtime_nsec >> shift);
	vdata->monotonic_time_coarse_sec =
		vdata->wall_time_coarse_sec + (gtod_long_t)tk->wall_to_monotonic.tv_sec;
	vdata->monotonic_time_coarse_nsec =
		vdata->wall_time_coarse_nsec + tk->wall_to_monotonic.tv_nsec;
	while (vdata->monotonic_time_coarse_nsec >= (gtod_long_t)NSEC_PER_SEC) {
		vdata->monotonic_time_coarse_nsec -= NSEC_PER_SEC;
		vdata->monotonic_time_coarse_sec++;
	}

	gtod_write_end(vdata);
}

/* Called after settimeofday changed the kernel's time zone. */
extern "C" void update_vsyscall_tz(void)
{
	struct vsyscall_gtod_data *vdata = vsyscall_gtod();

	vdata->tz_minuteswest = sys_tz.tz_minuteswest;
	vdata->tz_dsttime = sys_tz.tz_dsttime;
}
