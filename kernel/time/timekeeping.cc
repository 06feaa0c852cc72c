/* The timekeeper: the counter of the current clocksource turned into the
 * system's time bases (monotonic, raw, real, boot, TAI).
 *
 * Writers take timekeeper_lock (raw, interrupts off), disable preemption
 * and make tk_core.seq odd around their changes; readers retry on it and
 * never block a writer.  The tick prepares its changes on
 * shadow_timekeeper and publishes them with one copy inside the write
 * section.  The fast readers use two latched copies of each read base
 * (tk_fast_mono, tk_fast_raw) and never wait, so NMIs may use them. */

#include "tick-internal.h"

#include <tarel/bug.h>
#include <tarel/clocksource.h>
#include <tarel/jiffies.h>
#include <tarel/kernel.h>
#include <tarel/log2.h>
#include <tarel/module.h>
#include <tarel/notifier.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/sched/clock.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/start_kernel.h>
#include <tarel/stop_machine.h>
#include <tarel/string.h>
#include <tarel/timekeeper_internal.h>
#include <tarel/timekeeping.h>

#define TK_CLEAR_NTP (1 << 0)
#define TK_MIRROR (1 << 1)
#define TK_CLOCK_WAS_SET (1 << 2)

enum timekeeping_adv_mode {
	TK_ADV_TICK,
	TK_ADV_FREQ,
};

static struct {
	seqcount_t seq;
	struct timekeeper timekeeper;
} tk_core __attribute__((aligned(64)));

static DEFINE_RAW_SPINLOCK(timekeeper_lock);
static struct timekeeper shadow_timekeeper;

/* Two latched copies of a read base, for readers that must never wait. */
struct tk_fast {
	seqcount_t seq;
	struct tk_read_base base[2];
};

static u64 cycles_at_suspend;

static u64 dummy_clock_read(struct clocksource *cs)
{
	return cycles_at_suspend;
}

static struct clocksource dummy_clock = {
	.read = dummy_clock_read,
};

static struct tk_fast tk_fast_mono = {
	.base = {{.clock = &dummy_clock}, {.clock = &dummy_clock}},
};
static struct tk_fast tk_fast_raw = {
	.base = {{.clock = &dummy_clock}, {.clock = &dummy_clock}},
};

extern "C" {
int timekeeping_suspended;
bool persistent_clock_exists;
}

static RAW_NOTIFIER_HEAD(pvclock_gtod_chain);

static void timekeeping_update(struct timekeeper *tk, unsigned int action);

static inline void tk_normalize_xtime(struct timekeeper *tk)
{
	while (tk->tkr_mono.xtime_nsec >= ((u64)NSEC_PER_SEC << tk->tkr_mono.shift)) {
		tk->tkr_mono.xtime_nsec -= (u64)NSEC_PER_SEC << tk->tkr_mono.shift;
		tk->xtime_sec++;
	}
	while (tk->tkr_raw.xtime_nsec >= ((u64)NSEC_PER_SEC << tk->tkr_raw.shift)) {
		tk->tkr_raw.xtime_nsec -= (u64)NSEC_PER_SEC << tk->tkr_raw.shift;
		tk->raw_sec++;
	}
}

static void tk_set_xtime(struct timekeeper *tk, const struct timespec64 *ts)
{
	tk->xtime_sec = ts->tv_sec;
	tk->tkr_mono.xtime_nsec = (u64)ts->tv_nsec << tk->tkr_mono.shift;
}

static void tk_set_wall_to_mono(struct timekeeper *tk, struct timespec64 wtm)
{
	struct timespec64 tmp;

	/* offs_real must have followed wall_to_monotonic so far. */
	set_normalized_timespec64(&tmp, -tk->wall_to_monotonic.tv_sec, -tk->wall_to_monotonic.tv_nsec);
	WARN_ON_ONCE(tk->offs_real != timespec64_to_ktime(tmp));
	tk->wall_to_monotonic = wtm;
	set_normalized_timespec64(&tmp, -wtm.tv_sec, -wtm.tv_nsec);
	tk->offs_real = timespec64_to_ktime(tmp);
	tk->offs_tai = ktime_add_safe(tk->offs_real, (ktime_t)tk->tai_offset * NSEC_PER_SEC);
}

static void __timekeeping_set_tai_offset(struct timekeeper *tk, s32 tai_offset)
{
	tk->tai_offset = tai_offset;
	tk->offs_tai = ktime_add_safe(tk->offs_real, (ktime_t)tai_offset * NSEC_PER_SEC);
}

static inline u64 tk_clock_read(const struct tk_read_base *tkr)
{
	struct clocksource *clock = READ_ONCE(tkr->clock);

	return clock->read(clock);
}

/* Installs clock as the counter of both read bases. */
static void tk_setup_internals(struct timekeeper *tk, struct clocksource *clock)
{
	u64 interval, tmp, ntpinterval;
	struct clocksource *old_clock;

	++tk->cs_was_changed_seq;
	old_clock = tk->tkr_mono.clock;
	tk->tkr_mono.clock = clock;
	tk->tkr_mono.mask = clock->mask;
	tk->tkr_mono.cycle_last = tk_clock_read(&tk->tkr_mono);

	tk->tkr_raw.clock = clock;
	tk->tkr_raw.mask = clock->mask;
	tk->tkr_raw.cycle_last = tk->tkr_mono.cycle_last;

	/* Cycles in one NTP interval, rounded. */
	tmp = NTP_INTERVAL_LENGTH;
	tmp <<= clock->shift;
	ntpinterval = tmp;
	tmp += clock->mult / 2;
	tmp /= clock->mult;
	if (tmp == 0)
		tmp = 1;

	interval = tmp;
	tk->cycle_interval = interval;
	tk->xtime_interval = interval * clock->mult;
	tk->xtime_remainder = (s64)(ntpinterval - tk->xtime_interval);
	tk->raw_interval = interval * clock->mult;

	/* Keep the sub-second parts when the shift changes. */
	if (old_clock) {
		int shift_change = clock->shift - old_clock->shift;

		if (shift_change < 0) {
			tk->tkr_mono.xtime_nsec >>= -shift_change;
			tk->tkr_raw.xtime_nsec >>= -shift_change;
		} else {
			tk->tkr_mono.xtime_nsec <<= shift_change;
			tk->tkr_raw.xtime_nsec <<= shift_change;
		}
	}

	tk->tkr_mono.shift = clock->shift;
	tk->tkr_raw.shift = clock->shift;

	tk->ntp_error = 0;
	tk->ntp_error_shift = NTP_SCALE_SHIFT - clock->shift;
	tk->ntp_tick = ntpinterval << tk->ntp_error_shift;

	tk->tkr_mono.mult = clock->mult;
	tk->tkr_raw.mult = clock->mult;
	tk->ntp_err_mult = 0;
	tk->skip_second_overflow = 0;
}

static inline u64 timekeeping_delta_to_ns(const struct tk_read_base *tkr, u64 delta)
{
	u64 nsec = delta * tkr->mult + tkr->xtime_nsec;

	return nsec >> tkr->shift;
}

static inline u64 timekeeping_get_ns(const struct tk_read_base *tkr)
{
	u64 delta = clocksource_delta(tk_clock_read(tkr), tkr->cycle_last, tkr->mask);

	return timekeeping_delta_to_ns(tkr, delta);
}

static inline u64 timekeeping_cycles_to_ns(const struct tk_read_base *tkr, u64 cycles)
{
	return timekeeping_delta_to_ns(tkr, clocksource_delta(cycles, tkr->cycle_last, tkr->mask));
}

/* The latch: readers use base[seq & 1], never the copy being written. */
static void update_fast_timekeeper(const struct tk_read_base *tkr, struct tk_fast *tkf)
{
	struct tk_read_base *base = tkf->base;

	raw_write_seqcount_latch(&tkf->seq);
	memcpy(base, tkr, sizeof(*base));
	raw_write_seqcount_latch(&tkf->seq);
	memcpy(base + 1, base, sizeof(*base));
}

static __always_inline u64 __ktime_get_fast_ns(struct tk_fast *tkf)
{
	struct tk_read_base *tkr;
	unsigned int seq;
	u64 now;

	do {
		seq = raw_read_seqcount_latch(&tkf->seq);
		tkr = tkf->base + (seq & 0x01);
		now = (u64)tkr->base + timekeeping_get_ns(tkr);
	} while (read_seqcount_retry(&tkf->seq, seq));
	return now;
}

extern "C" u64 ktime_get_mono_fast_ns(void)
{
	return __ktime_get_fast_ns(&tk_fast_mono);
}

extern "C" u64 ktime_get_raw_fast_ns(void)
{
	return __ktime_get_fast_ns(&tk_fast_raw);
}

extern "C" u64 ktime_get_boot_fast_ns(void)
{
	struct timekeeper *tk = &tk_core.timekeeper;

	return ktime_get_mono_fast_ns() + (u64)READ_ONCE(tk->offs_boot);
}

extern "C" u64 ktime_get_real_fast_ns(void)
{
	struct tk_fast *tkf = &tk_fast_mono;
	struct tk_read_base *tkr;
	unsigned int seq;
	u64 baser, delta;

	do {
		seq = raw_read_seqcount_latch(&tkf->seq);
		tkr = tkf->base + (seq & 0x01);
		baser = tkr->base_real;
		delta = timekeeping_get_ns(tkr);
	} while (read_seqcount_retry(&tkf->seq, seq));
	return baser + delta;
}

/* Freezes the fast readers at the counter value of the suspend. */
static void halt_fast_timekeeper(const struct timekeeper *tk)
{
	static struct tk_read_base tkr_dummy;
	const struct tk_read_base *tkr = &tk->tkr_mono;

	memcpy(&tkr_dummy, tkr, sizeof(tkr_dummy));
	cycles_at_suspend = tk_clock_read(tkr);
	tkr_dummy.clock = &dummy_clock;
	tkr_dummy.base_real = tkr->base + tk->offs_real;
	update_fast_timekeeper(&tkr_dummy, &tk_fast_mono);

	tkr = &tk->tkr_raw;
	memcpy(&tkr_dummy, tkr, sizeof(tkr_dummy));
	tkr_dummy.clock = &dummy_clock;
	update_fast_timekeeper(&tkr_dummy, &tk_fast_raw);
}

static void update_pvclock_gtod(struct timekeeper *tk, bool was_set)
{
	raw_notifier_call_chain(&pvclock_gtod_chain, was_set, tk);
}

extern "C" int pvclock_gtod_register_notifier(struct notifier_block *nb)
{
	struct timekeeper *tk = &tk_core.timekeeper;
	int ret;

	scoped_guard<raw_spinlock_t, irqsave> g(&timekeeper_lock);
	ret = raw_notifier_chain_register(&pvclock_gtod_chain, nb);
	update_pvclock_gtod(tk, true);
	return ret;
}

extern "C" int pvclock_gtod_unregister_notifier(struct notifier_block *nb)
{
	scoped_guard<raw_spinlock_t, irqsave> g(&timekeeper_lock);
	return raw_notifier_chain_unregister(&pvclock_gtod_chain, nb);
}

static inline void tk_update_leap_state(struct timekeeper *tk)
{
	tk->next_leap_ktime = ntp_get_next_leap();
	if (tk->next_leap_ktime != KTIME_MAX)
		/* The leap second's wall-clock time, as monotonic time. */
		tk->next_leap_ktime = tk->next_leap_ktime - tk->offs_real;
}

static inline void tk_update_ktime_data(struct timekeeper *tk)
{
	u64 seconds;
	u32 nsec;

	/* The monotonic base in whole-second-aligned form: wall_to_monotonic
	 * keeps the nanoseconds that xtime_nsec does not. */
	seconds = (u64)(tk->xtime_sec + tk->wall_to_monotonic.tv_sec);
	nsec = (u32)tk->wall_to_monotonic.tv_nsec;
	tk->tkr_mono.base = (ktime_t)(seconds * NSEC_PER_SEC + nsec);

	nsec += (u32)(tk->tkr_mono.xtime_nsec >> tk->tkr_mono.shift);
	if (nsec >= NSEC_PER_SEC)
		seconds++;
	tk->ktime_sec = seconds;

	tk->tkr_raw.base = (ktime_t)(tk->raw_sec * NSEC_PER_SEC);
}

static void timekeeping_update(struct timekeeper *tk, unsigned int action)
{
	if (action & TK_CLEAR_NTP) {
		tk->ntp_error = 0;
		ntp_clear();
	}

	tk_update_leap_state(tk);
	tk_update_ktime_data(tk);

	update_vsyscall(tk);
	update_pvclock_gtod(tk, action & TK_CLOCK_WAS_SET);

	tk->tkr_mono.base_real = tk->tkr_mono.base + tk->offs_real;
	update_fast_timekeeper(&tk->tkr_mono, &tk_fast_mono);
	update_fast_timekeeper(&tk->tkr_raw, &tk_fast_raw);

	if (action & TK_CLOCK_WAS_SET)
		tk->clock_was_set_seq++;
	/* Last: the next tick must not start from stale data. */
	if (action & TK_MIRROR)
		memcpy(&shadow_timekeeper, &tk_core.timekeeper, sizeof(tk_core.timekeeper));
}

/* Accumulates the cycles since the last update (every writer but the
 * tick). */
static void timekeeping_forward_now(struct timekeeper *tk)
{
	u64 cycle_now, delta;

	cycle_now = tk_clock_read(&tk->tkr_mono);
	delta = clocksource_delta(cycle_now, tk->tkr_mono.cycle_last, tk->tkr_mono.mask);
	tk->tkr_mono.cycle_last = cycle_now;
	tk->tkr_raw.cycle_last = cycle_now;

	tk->tkr_mono.xtime_nsec += delta * tk->tkr_mono.mult;
	tk->tkr_raw.xtime_nsec += delta * tk->tkr_raw.mult;
	tk_normalize_xtime(tk);
}

/* The update protocol around fn(tk). */
template <typename Fn> static void timekeeper_write(unsigned int action, Fn fn)
{
	struct timekeeper *tk = &tk_core.timekeeper;

	scoped_guard<raw_spinlock_t, irqsave> g(&timekeeper_lock);
	preempt_disable();
	write_seqcount_begin(&tk_core.seq);
	fn(tk);
	timekeeping_update(tk, action);
	write_seqcount_end(&tk_core.seq);
	preempt_enable();
}

/* ---- Readers ---- */

/* Runs read(tk) until it saw a timekeeper no writer changed meanwhile;
 * returns what it read. */
template <typename Read> static __always_inline auto tk_read(Read read)
{
	const struct timekeeper *tk = &tk_core.timekeeper;
	decltype(read(tk)) ret;
	unsigned int seq;

	do {
		seq = read_seqcount_begin(&tk_core.seq);
		ret = read(tk);
	} while (read_seqcount_retry(&tk_core.seq, seq));
	return ret;
}

extern "C" ktime_t ktime_get(void)
{
	WARN_ON(timekeeping_suspended);
	return tk_read([](const struct timekeeper *tk) {
		return tk->tkr_mono.base + (ktime_t)timekeeping_get_ns(&tk->tkr_mono);
	});
}

extern "C" u32 ktime_get_resolution_ns(void)
{
	WARN_ON(timekeeping_suspended);
	return tk_read([](const struct timekeeper *tk) { return tk->tkr_mono.mult >> tk->tkr_mono.shift; });
}

static ktime_t *const offsets[TK_OFFS_MAX] = {
	[TK_OFFS_REAL] = &tk_core.timekeeper.offs_real,
	[TK_OFFS_BOOT] = &tk_core.timekeeper.offs_boot,
	[TK_OFFS_TAI] = &tk_core.timekeeper.offs_tai,
};

extern "C" ktime_t ktime_get_with_offset(enum tk_offsets offs)
{
	const ktime_t *offset = offsets[offs];

	WARN_ON(timekeeping_suspended);
	return tk_read([offset](const struct timekeeper *tk) {
		return tk->tkr_mono.base + *offset + (ktime_t)timekeeping_get_ns(&tk->tkr_mono);
	});
}

extern "C" ktime_t ktime_get_coarse_with_offset(enum tk_offsets offs)
{
	const ktime_t *offset = offsets[offs];

	WARN_ON(timekeeping_suspended);
	return tk_read([offset](const struct timekeeper *tk) {
		return tk->tkr_mono.base + *offset + (ktime_t)(tk->tkr_mono.xtime_nsec >> tk->tkr_mono.shift);
	});
}

extern "C" ktime_t ktime_mono_to_any(ktime_t tmono, enum tk_offsets offs)
{
	const ktime_t *offset = offsets[offs];

	return tk_read([tmono, offset](const struct timekeeper *tk) { return tmono + *offset; });
}

extern "C" ktime_t ktime_get_raw(void)
{
	return tk_read([](const struct timekeeper *tk) {
		return tk->tkr_raw.base + (ktime_t)timekeeping_get_ns(&tk->tkr_raw);
	});
}

/* Whole seconds, nanoseconds (possibly more than a second) and an offset
 * to add, read together. */
struct tk_sample {
	time64_t sec;
	u64 nsec;
	struct timespec64 offset;
};

/* sec + offset and nsec + offset.nsec, normalised by repeated
 * subtraction (nsec is at most a few seconds here). */
static void tk_sample_to_ts(const struct tk_sample &s, struct timespec64 *ts)
{
	u64 nsec = s.nsec + (u64)s.offset.tv_nsec;

	ts->tv_sec = s.sec + s.offset.tv_sec;
	while (nsec >= (u64)NSEC_PER_SEC) {
		nsec -= NSEC_PER_SEC;
		ts->tv_sec++;
	}
	ts->tv_nsec = (long)nsec;
}

extern "C" void ktime_get_ts64(struct timespec64 *ts)
{
	WARN_ON(timekeeping_suspended);
	tk_sample_to_ts(tk_read([](const struct timekeeper *tk) {
		return tk_sample{(time64_t)tk->xtime_sec, timekeeping_get_ns(&tk->tkr_mono), tk->wall_to_monotonic};
	}), ts);
}

extern "C" void ktime_get_real_ts64(struct timespec64 *ts)
{
	WARN_ON(timekeeping_suspended);
	tk_sample_to_ts(tk_read([](const struct timekeeper *tk) {
		return tk_sample{(time64_t)tk->xtime_sec, timekeeping_get_ns(&tk->tkr_mono), {0, 0}};
	}), ts);
}

extern "C" void ktime_get_raw_ts64(struct timespec64 *ts)
{
	tk_sample_to_ts(tk_read([](const struct timekeeper *tk) {
		return tk_sample{(time64_t)tk->raw_sec, timekeeping_get_ns(&tk->tkr_raw), {0, 0}};
	}), ts);
}

extern "C" void ktime_get_coarse_real_ts64(struct timespec64 *ts)
{
	tk_sample_to_ts(tk_read([](const struct timekeeper *tk) {
		return tk_sample{(time64_t)tk->xtime_sec, tk->tkr_mono.xtime_nsec >> tk->tkr_mono.shift, {0, 0}};
	}), ts);
}

extern "C" void ktime_get_coarse_ts64(struct timespec64 *ts)
{
	tk_sample_to_ts(tk_read([](const struct timekeeper *tk) {
		return tk_sample{(time64_t)tk->xtime_sec, tk->tkr_mono.xtime_nsec >> tk->tkr_mono.shift,
				 tk->wall_to_monotonic};
	}), ts);
}

extern "C" time64_t ktime_get_seconds(void)
{
	struct timekeeper *tk = &tk_core.timekeeper;

	WARN_ON(timekeeping_suspended);
	return (time64_t)READ_ONCE(tk->ktime_sec);
}

extern "C" time64_t ktime_get_real_seconds(void)
{
	return (time64_t)READ_ONCE(tk_core.timekeeper.xtime_sec);
}

extern "C" time64_t __ktime_get_real_seconds(void)
{
	return (time64_t)tk_core.timekeeper.xtime_sec;
}

extern "C" void getboottime64(struct timespec64 *ts)
{
	struct timekeeper *tk = &tk_core.timekeeper;
	ktime_t t = tk->offs_real - tk->offs_boot;

	*ts = ktime_to_timespec64(t);
}

extern "C" ktime_t ktime_get_update_offsets_now(unsigned int *cwsseq, ktime_t *offs_real,
						ktime_t *offs_boot, ktime_t *offs_tai)
{
	struct timekeeper *tk = &tk_core.timekeeper;
	unsigned int seq;
	ktime_t base;
	u64 nsecs;

	do {
		seq = read_seqcount_begin(&tk_core.seq);

		base = tk->tkr_mono.base;
		nsecs = timekeeping_get_ns(&tk->tkr_mono);
		base = base + (ktime_t)nsecs;

		if (*cwsseq != tk->clock_was_set_seq) {
			*cwsseq = tk->clock_was_set_seq;
			*offs_real = tk->offs_real;
			*offs_boot = tk->offs_boot;
			*offs_tai = tk->offs_tai;
		}

		/* Timers see the inserted leap second before the tick
		 * applies it. */
		if (base >= tk->next_leap_ktime)
			*offs_real = *offs_real - NSEC_PER_SEC;
	} while (read_seqcount_retry(&tk_core.seq, seq));

	return base;
}

extern "C" u64 timekeeping_max_deferment(void)
{
	return tk_read([](const struct timekeeper *tk) { return tk->tkr_mono.clock->max_idle_ns; });
}

extern "C" int timekeeping_valid_for_hres(void)
{
	return tk_read([](const struct timekeeper *tk) {
		return (int)(tk->tkr_mono.clock->flags & CLOCK_SOURCE_VALID_FOR_HRES);
	});
}

extern "C" unsigned long random_get_entropy_fallback(void)
{
	struct tk_read_base *tkr = &tk_core.timekeeper.tkr_mono;
	struct clocksource *clock = READ_ONCE(tkr->clock);

	if (timekeeping_suspended || !clock)
		return 0;
	return (unsigned long)clock->read(clock);
}

/* ---- Changing the clocksource ---- */

static int change_clocksource(void *data)
{
	struct clocksource *newcs = (struct clocksource *)data;

	timekeeper_write(TK_CLEAR_NTP | TK_MIRROR | TK_CLOCK_WAS_SET, [newcs](struct timekeeper *tk) {
		struct clocksource *old;

		timekeeping_forward_now(tk);
		if (!try_module_get(newcs->owner))
			return;
		if (!newcs->enable || !newcs->enable(newcs)) {
			old = tk->tkr_mono.clock;
			tk_setup_internals(tk, newcs);
			if (old->disable)
				old->disable(old);
			module_put(old->owner);
		} else {
			module_put(newcs->owner);
		}
	});
	return 0;
}

extern "C" int timekeeping_notify(struct clocksource *clock)
{
	struct timekeeper *tk = &tk_core.timekeeper;

	if (tk->tkr_mono.clock == clock)
		return 0;
	stop_machine(change_clocksource, clock, nullptr);
	tick_clock_notify();
	return tk->tkr_mono.clock == clock ? 0 : -1;
}

/* ---- Start-up ---- */

extern "C" __weak void read_persistent_clock(struct timespec64 *ts)
{
	ts->tv_sec = 0;
	ts->tv_nsec = 0;
}

extern "C" __weak void read_persistent_wall_and_boot_offset(struct timespec64 *wall_time,
							    struct timespec64 *boot_offset)
{
	read_persistent_clock64(wall_time);
	*boot_offset = ns_to_timespec64(local_clock());
}

/* A time that may be set: seconds within the range the clocks can carry,
 * nanoseconds below a second. */
static bool timespec64_valid_settod(const struct timespec64 *ts)
{
	return ts->tv_sec >= 0 && ts->tv_sec <= 8277292035LL && ts->tv_nsec >= 0 &&
	       ts->tv_nsec < NSEC_PER_SEC;
}

extern "C" void timekeeping_init(void)
{
	struct timespec64 wall_time, boot_offset, wall_to_mono;

	read_persistent_wall_and_boot_offset(&wall_time, &boot_offset);
	if (timespec64_valid_settod(&wall_time) && timespec64_to_ns(&wall_time) > 0) {
		persistent_clock_exists = true;
	} else if (timespec64_to_ns(&wall_time) != 0) {
		pr_warn("Persistent clock returned invalid value");
		wall_time = {0, 0};
	}

	if (timespec64_compare(&wall_time, &boot_offset) < 0)
		boot_offset = {0, 0};

	/* Monotonic time starts at the scheduler clock's value. */
	wall_to_mono = timespec64_sub(boot_offset, wall_time);

	timekeeper_write(TK_MIRROR | TK_CLOCK_WAS_SET, [&](struct timekeeper *tk) {
		struct clocksource *clock;

		ntp_init();
		clock = clocksource_default_clock();
		if (clock->enable)
			clock->enable(clock);
		tk_setup_internals(tk, clock);
		tk_set_xtime(tk, &wall_time);
		tk->raw_sec = 0;
		tk_set_wall_to_mono(tk, wall_to_mono);
	});
}

/* Temporary: suspend and resume of time keeping come with power
 * management and the clock-setting calls. */
extern "C" void timekeeping_init_ops(void)
{
}

/* Temporary: see timekeeping_init_ops; the tick's suspend-to-idle calls
 * them already. */
extern "C" int timekeeping_suspend(void)
{
	return 0;
}

/* Temporary: see timekeeping_suspend. */
extern "C" void timekeeping_resume(void)
{
}

/* ---- Accumulation ---- */

/* Carries whole seconds out of xtime_nsec, applying leap seconds; returns
 * TK_CLOCK_WAS_SET when one was applied. */
static inline unsigned int accumulate_nsecs_to_secs(struct timekeeper *tk)
{
	u64 nsecps = (u64)NSEC_PER_SEC << tk->tkr_mono.shift;
	unsigned int clock_set = 0;

	while (tk->tkr_mono.xtime_nsec >= nsecps) {
		int leap;

		tk->tkr_mono.xtime_nsec -= nsecps;
		tk->xtime_sec++;

		/* This second already went through second_overflow. */
		if (tk->skip_second_overflow) {
			tk->skip_second_overflow = 0;
			continue;
		}

		leap = second_overflow((time64_t)tk->xtime_sec);
		if (leap) {
			struct timespec64 ts;

			tk->xtime_sec += leap;
			ts.tv_sec = leap;
			ts.tv_nsec = 0;
			tk_set_wall_to_mono(tk, timespec64_sub(tk->wall_to_monotonic, ts));
			__timekeeping_set_tai_offset(tk, tk->tai_offset - leap);
			clock_set = TK_CLOCK_WAS_SET;
		}
	}
	return clock_set;
}

/* The chunk sizes (in intervals) of the last advances, for tests. */
static u32 tk_chunk_log[32];
static unsigned int tk_chunk_count;

/* Accumulates one chunk of cycle_interval << shift; returns the offset
 * left. */
static u64 logarithmic_accumulation(struct timekeeper *tk, u64 offset, u32 shift,
				    unsigned int *clock_set)
{
	u64 interval = tk->cycle_interval << shift;
	u64 snsec_per_sec;

	if (offset < interval)
		return offset;

	if (tk_chunk_count < ARRAY_SIZE(tk_chunk_log))
		tk_chunk_log[tk_chunk_count++] = 1U << shift;
	offset -= interval;
	tk->tkr_mono.cycle_last += interval;
	tk->tkr_raw.cycle_last += interval;

	tk->tkr_mono.xtime_nsec += tk->xtime_interval << shift;
	*clock_set |= accumulate_nsecs_to_secs(tk);

	tk->tkr_raw.xtime_nsec += tk->raw_interval << shift;
	snsec_per_sec = (u64)NSEC_PER_SEC << tk->tkr_raw.shift;
	while (tk->tkr_raw.xtime_nsec >= snsec_per_sec) {
		tk->tkr_raw.xtime_nsec -= snsec_per_sec;
		tk->raw_sec++;
	}

	/* What NTP intended minus what the clock produced. */
	tk->ntp_error += (s64)(tk->ntp_tick << shift);
	tk->ntp_error -= (s64)((tk->xtime_interval + tk->xtime_remainder) << (tk->ntp_error_shift + shift));

	return offset;
}

static void timekeeping_apply_adjustment(struct timekeeper *tk, s64 offset, s32 mult_adj)
{
	s64 interval = (s64)tk->cycle_interval;

	if (mult_adj == 0)
		return;
	if (mult_adj == -1) {
		interval = -interval;
		offset = -offset;
	} else if (mult_adj != 1) {
		interval *= mult_adj;
		offset *= mult_adj;
	}

	if (mult_adj > 0 && (u32)(tk->tkr_mono.mult + mult_adj) < tk->tkr_mono.mult) {
		/* The multiplier would wrap. */
		WARN_ON_ONCE(1);
		return;
	}

	/* Re-weighting the cycles already elapsed since cycle_last keeps
	 * the current time continuous. */
	tk->tkr_mono.mult += mult_adj;
	tk->xtime_interval += (u64)interval;
	tk->tkr_mono.xtime_nsec -= (u64)offset;
}

static void timekeeping_adjust(struct timekeeper *tk, s64 offset)
{
	u32 mult;

	if (likely(tk->ntp_tick == ntp_tick_length())) {
		mult = tk->tkr_mono.mult - tk->ntp_err_mult;
	} else {
		tk->ntp_tick = ntp_tick_length();
		mult = (u32)(((tk->ntp_tick >> tk->ntp_error_shift) - (u64)tk->xtime_remainder) /
			     tk->cycle_interval);
	}

	/* One unit fast while the clock is behind NTP. */
	tk->ntp_err_mult = tk->ntp_error > 0 ? 1 : 0;
	mult += tk->ntp_err_mult;

	timekeeping_apply_adjustment(tk, offset, (s32)(mult - tk->tkr_mono.mult));

	if (unlikely(tk->tkr_mono.clock->maxadj &&
		     (ktime_abs_diff(tk->tkr_mono.mult, tk->tkr_mono.clock->mult) >
		      tk->tkr_mono.clock->maxadj))) {
		printk_once(KERN_WARNING "Adjusting %s more than 11%% (%ld vs %ld)\n",
			    tk->tkr_mono.clock->name, (long)tk->tkr_mono.mult,
			    (long)tk->tkr_mono.clock->mult + tk->tkr_mono.clock->maxadj);
	}

	/* A negative remainder borrows a second that already went through
	 * second_overflow: the next carry must not call it again. */
	if (unlikely((s64)tk->tkr_mono.xtime_nsec < 0)) {
		tk->tkr_mono.xtime_nsec += (u64)NSEC_PER_SEC << tk->tkr_mono.shift;
		tk->xtime_sec--;
		tk->skip_second_overflow = 1;
	}
}

static inline int ilog2_or_minus1(u64 v)
{
	return v ? ilog2(v) : -1;
}

/* Advances the timekeeper to the counter's current value in chunks of
 * cycle_interval doubled as often as the elapsed time allows. */
static void timekeeping_advance(enum timekeeping_adv_mode mode)
{
	struct timekeeper *real_tk = &tk_core.timekeeper;
	struct timekeeper *tk = &shadow_timekeeper;
	unsigned int clock_set = 0;
	int shift, maxshift;
	u64 offset;

	scoped_guard<raw_spinlock_t, irqsave> g(&timekeeper_lock);

	if (unlikely(timekeeping_suspended))
		return;

	offset = clocksource_delta(tk_clock_read(&tk->tkr_mono), tk->tkr_mono.cycle_last,
				   tk->tkr_mono.mask);

	if (offset < real_tk->cycle_interval && mode == TK_ADV_TICK)
		return;

	shift = ilog2_or_minus1(offset) - ilog2_or_minus1(tk->cycle_interval);
	if (shift < 0)
		shift = 0;
	/* One less than what would overflow the tick length. */
	maxshift = (64 - (ilog2_or_minus1(ntp_tick_length()) + 1)) - 1;
	if (shift > maxshift)
		shift = maxshift;
	while (offset >= tk->cycle_interval) {
		offset = logarithmic_accumulation(tk, offset, shift, &clock_set);
		if (offset < tk->cycle_interval << shift)
			shift--;
	}

	timekeeping_adjust(tk, (s64)offset);

	clock_set |= accumulate_nsecs_to_secs(tk);

	preempt_disable();
	write_seqcount_begin(&tk_core.seq);
	timekeeping_update(tk, clock_set);
	/* The copy is the last step inside the write section. */
	memcpy(real_tk, tk, sizeof(*tk));
	write_seqcount_end(&tk_core.seq);
	preempt_enable();

	/* Temporary: hrtimer bases learn of a leap second through
	 * clock_was_set_delayed once workqueues run. */
}

extern "C" void update_wall_time(void)
{
	timekeeping_advance(TK_ADV_TICK);
}

extern "C" void do_timer(unsigned long ticks)
{
	jiffies_64 += ticks;
	calc_global_load(ticks);
}

extern "C" void xtime_update(unsigned long ticks)
{
	raw_spin_lock(&jiffies_lock);
	write_seqcount_begin(&jiffies_seq);
	do_timer(ticks);
	write_seqcount_end(&jiffies_seq);
	raw_spin_unlock(&jiffies_lock);
	update_wall_time();
}

/* For tests: a copy of the live timekeeper, the frequency-change advance,
 * and how many chunks of which size the last advances accumulated. */
void timekeeping_snapshot(struct timekeeper *out)
{
	unsigned int seq;

	do {
		seq = read_seqcount_begin(&tk_core.seq);
		memcpy(out, &tk_core.timekeeper, sizeof(*out));
	} while (read_seqcount_retry(&tk_core.seq, seq));
}

unsigned int timekeeping_chunks(u32 *out, unsigned int max)
{
	unsigned int n = tk_chunk_count < max ? tk_chunk_count : max;

	memcpy(out, tk_chunk_log, n * sizeof(*out));
	tk_chunk_count = 0;
	return n;
}

void timekeeping_advance_freq(void)
{
	timekeeping_advance(TK_ADV_FREQ);
}

/* For tests: runs fn on the live timekeeper under the update protocol
 * (TK_MIRROR so the tick starts from it). */
void timekeeping_modify(void (*fn)(struct timekeeper *tk, void *arg), void *arg)
{
	timekeeper_write(TK_MIRROR | TK_CLOCK_WAS_SET, [fn, arg](struct timekeeper *tk) {
		timekeeping_forward_now(tk);
		fn(tk, arg);
	});
}
