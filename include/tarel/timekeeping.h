/* Reading the kernel's clocks.
 *
 * Monotonic time starts near 0 at boot and never steps; raw monotonic
 * time is not steered by NTP; real (wall-clock) time is monotonic plus
 * offs_real; boot time adds the time spent suspended; TAI adds the TAI
 * offset to real time.  The _fast_ readers are safe in any context,
 * including NMIs, and may return a slightly stale value around an update. */
#ifndef _TAREL_TIMEKEEPING_H
#define _TAREL_TIMEKEEPING_H

#include <tarel/ktime.h>
#include <tarel/time64.h>

struct clocksource;
struct notifier_block;

enum tk_offsets {
	TK_OFFS_REAL,
	TK_OFFS_BOOT,
	TK_OFFS_TAI,
	TK_OFFS_MAX,
};

extern "C" {
extern int timekeeping_suspended;

ktime_t ktime_get(void);
ktime_t ktime_get_with_offset(enum tk_offsets offs);
ktime_t ktime_get_coarse_with_offset(enum tk_offsets offs);
ktime_t ktime_mono_to_any(ktime_t tmono, enum tk_offsets offs);
ktime_t ktime_get_raw(void);
void ktime_get_ts64(struct timespec64 *ts);
void ktime_get_real_ts64(struct timespec64 *ts);
void ktime_get_raw_ts64(struct timespec64 *ts);
void ktime_get_coarse_real_ts64(struct timespec64 *ts);
void ktime_get_coarse_ts64(struct timespec64 *ts);
time64_t ktime_get_seconds(void);
time64_t ktime_get_real_seconds(void);
time64_t __ktime_get_real_seconds(void);
u32 ktime_get_resolution_ns(void);
void getboottime64(struct timespec64 *ts);
u64 ktime_get_mono_fast_ns(void);
u64 ktime_get_raw_fast_ns(void);
u64 ktime_get_real_fast_ns(void);
u64 ktime_get_boot_fast_ns(void);
ktime_t ktime_get_update_offsets_now(unsigned int *cwsseq, ktime_t *offs_real, ktime_t *offs_boot,
				     ktime_t *offs_tai);
u64 timekeeping_max_deferment(void);
int timekeeping_valid_for_hres(void);
int timekeeping_suspend(void);
void timekeeping_resume(void);
unsigned long random_get_entropy_fallback(void);

void timekeeping_init(void);
void timekeeping_init_ops(void);
void update_wall_time(void);
void xtime_update(unsigned long ticks);
void do_timer(unsigned long ticks);
int pvclock_gtod_register_notifier(struct notifier_block *nb);
int pvclock_gtod_unregister_notifier(struct notifier_block *nb);
void read_persistent_clock(struct timespec64 *ts);
void read_persistent_clock64(struct timespec64 *ts);
void read_persistent_wall_and_boot_offset(struct timespec64 *wall_clock,
					  struct timespec64 *boot_offset);
}

static inline ktime_t ktime_get_real(void)
{
	return ktime_get_with_offset(TK_OFFS_REAL);
}

static inline ktime_t ktime_get_boottime(void)
{
	return ktime_get_with_offset(TK_OFFS_BOOT);
}

static inline ktime_t ktime_get_clocktai(void)
{
	return ktime_get_with_offset(TK_OFFS_TAI);
}

static inline u64 ktime_get_ns(void)
{
	return (u64)ktime_get();
}

static inline u64 ktime_get_raw_ns(void)
{
	return (u64)ktime_get_raw();
}

#endif
