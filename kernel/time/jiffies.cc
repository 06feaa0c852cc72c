/* The tick counter and the jiffies clocksources.
 *
 * jiffies_64 starts five minutes before the 32-bit counter wraps, so that
 * code comparing jiffies without the wrap-safe helpers fails early.  The
 * tick advances it under jiffies_lock and jiffies_seq; readers of the full
 * 64-bit value use the sequence count. */
#include <tarel/clocksource.h>
#include <tarel/init.h>
#include <tarel/ktime.h>
#include <tarel/jiffies.h>
#include <tarel/spinlock.h>

extern "C" {
u64 jiffies_64 = INITIAL_JIFFIES;
extern unsigned long volatile jiffies __attribute__((alias("jiffies_64")));

DEFINE_RAW_SPINLOCK(jiffies_lock);
seqcount_t jiffies_seq;

u64 get_jiffies_64(void)
{
	unsigned int seq;
	u64 ret;

	do {
		seq = read_seqcount_begin(&jiffies_seq);
		ret = jiffies_64;
	} while (read_seqcount_retry(&jiffies_seq, seq));
	return ret;
}
}

static u64 jiffies_read(struct clocksource *cs)
{
	return (u64)jiffies;
}

/* One jiffy is 4,000,000 ns: mult 4,000,000 << 8 with shift 8.  max_cycles
 * is small so that the timekeeper never accumulates many ticks in one go
 * from this clock. */
#define JIFFIES_SHIFT 8

struct clocksource clocksource_jiffies = {
	.read = jiffies_read,
	.mask = CLOCKSOURCE_MASK(32),
	.mult = (u32)(NSEC_PER_SEC / HZ) << JIFFIES_SHIFT,
	.shift = JIFFIES_SHIFT,
	.max_cycles = 10,
	.name = "jiffies",
	.list = {&clocksource_jiffies.list, &clocksource_jiffies.list},
	.rating = 1,
	.wd_list = {&clocksource_jiffies.wd_list, &clocksource_jiffies.wd_list},
};

struct clocksource refined_jiffies;

static int init_jiffies_clocksource(void)
{
	return __clocksource_register_scale(&clocksource_jiffies, 1, 0);
}
core_initcall(init_jiffies_clocksource);

extern "C" struct clocksource *clocksource_default_clock(void)
{
	return &clocksource_jiffies;
}

extern "C" int register_refined_jiffies(long cycles_per_second)
{
	u64 nsec_per_tick, shift_hz;
	long cycles_per_tick;

	refined_jiffies = clocksource_jiffies;
	refined_jiffies.name = "refined-jiffies";
	refined_jiffies.rating++;
	INIT_LIST_HEAD(&refined_jiffies.list);
	INIT_LIST_HEAD(&refined_jiffies.wd_list);

	/* The real tick length from the counter rate behind the tick. */
	cycles_per_tick = (cycles_per_second + HZ / 2) / HZ;
	shift_hz = (u64)cycles_per_second << 8;
	shift_hz += cycles_per_tick / 2;
	shift_hz /= cycles_per_tick;
	nsec_per_tick = (u64)NSEC_PER_SEC << 8;
	nsec_per_tick += (u32)shift_hz / 2;
	nsec_per_tick /= (u32)shift_hz;

	refined_jiffies.mult = ((u32)nsec_per_tick) << JIFFIES_SHIFT;
	return __clocksource_register_scale(&refined_jiffies, 1, 0);
}
