/* Clocksource registry, selection and watchdog.
 *
 * Locking: clocksource_mutex guards the list, the selection, the override
 * name and the watchdog thread's work; watchdog_lock (a sleeping lock in
 * this configuration, taken from the watchdog timer, which runs in a
 * thread) guards the watchdog list, the watchdog choice and the flags the
 * watchdog changes.  clocksource_mutex is always taken first.  The switch
 * itself happens in the timekeeper under stop-machine. */
#define pr_fmt(fmt) "clocksource: " fmt

#include "tick-internal.h"

#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/jiffies.h>
#include <tarel/kthread.h>
#include <tarel/string.h>
#include <tarel/clocksource.h>
#include <tarel/cpumask.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/jiffies.h>
#include <tarel/kernel.h>
#include <tarel/moduleparam.h>
#include <tarel/mutex.h>
#include <tarel/printk.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>
#include <tarel/timekeeping.h>
#include <tarel/timer.h>
#include <tarel/workqueue.h>

extern "C" {

void clocks_calc_mult_shift(u32 *mult, u32 *shift, u32 from, u32 to, u32 maxsec)
{
	u64 tmp;
	u32 sft, sftacc = 32;

	/* How many bits the product may use for the range maxsec * from. */
	tmp = ((u64)maxsec * from) >> 32;
	while (tmp) {
		tmp >>= 1;
		sftacc--;
	}

	/* The largest shift whose multiplier still fits the range. */
	for (sft = 32; sft > 0; sft--) {
		tmp = (u64)to << sft;
		tmp += from / 2;
		tmp /= from;
		if ((tmp >> sftacc) == 0)
			break;
	}
	*mult = (u32)tmp;
	*shift = sft;
}

u64 clocks_calc_max_nsecs(u32 mult, u32 shift, u32 maxadj, u64 mask, u64 *max_cycles)
{
	u64 max_nsecs, max_cyc;

	/* The largest cycle count whose product with the steered multiplier
	 * does not overflow 64 bits. */
	max_cyc = ~0ULL / ((u64)mult + maxadj);
	if (max_cyc > mask)
		max_cyc = mask;
	max_nsecs = (max_cyc * (mult - maxadj)) >> shift;
	if (max_cycles)
		*max_cycles = max_cyc;
	/* Half of it: a margin for late reads. */
	return max_nsecs >> 1;
}

} /* extern "C" */

static struct clocksource *curr_clocksource;
static struct clocksource *suspend_clocksource;
static LIST_HEAD(clocksource_list);
static DEFINE_MUTEX(clocksource_mutex);
static char override_name[CS_NAME_LEN];
static int finished_booting;
static u64 suspend_start;

static struct clocksource *watchdog;
static LIST_HEAD(watchdog_list);
static struct timer_list watchdog_timer;
static DEFINE_SPINLOCK(watchdog_lock);
static int watchdog_running;
static atomic_t watchdog_reset_pending;

static unsigned long max_cswd_read_retries = 3;
module_param(max_cswd_read_retries, ulong, 0644);

/* The watchdog's own two reads may be this far apart for a good sample. */
static constexpr s64 WATCHDOG_MAX_SKEW_READ = 100 * NSEC_PER_USEC;
/* A watched clock may differ from the watchdog by 1/16 s per interval. */
static constexpr s64 WATCHDOG_THRESHOLD = NSEC_PER_SEC >> 4;
/* Half a second between checks. */
static constexpr unsigned long WATCHDOG_INTERVAL = HZ >> 1;

static void clocksource_watchdog_work(struct work_struct *work);
static DECLARE_WORK(watchdog_work, clocksource_watchdog_work);
static void __clocksource_select(bool skipcur);
static void clocksource_select_watchdog(bool fallback);

extern "C" void __clocksource_update_freq_scale(struct clocksource *cs, u32 scale, u32 freq)
{
	u64 sec;

	if (freq) {
		/* The longest interval the conversion must cover: the whole
		 * counter, but at most ten minutes for counters wider than 32
		 * bits, whose precision would suffer otherwise. */
		sec = cs->mask;
		sec /= freq;
		sec /= scale;
		if (!sec)
			sec = 1;
		else if (sec > 600 && cs->mask > 0xffffffffULL)
			sec = 600;
		clocks_calc_mult_shift(&cs->mult, &cs->shift, freq, NSEC_PER_SEC / scale,
				       (u32)(sec * scale));
	}

	/* NTP may steer the multiplier by 11 %: keep that within 32 bits. */
	cs->maxadj = (u32)((u64)cs->mult * 11 / 100);
	while (freq && ((u64)cs->mult + cs->maxadj > 0xffffffffULL || cs->mult < cs->maxadj)) {
		cs->mult >>= 1;
		cs->shift--;
		cs->maxadj = (u32)((u64)cs->mult * 11 / 100);
	}
	WARN_ONCE((u64)cs->mult + cs->maxadj > 0xffffffffULL,
		  "timekeeping: Clocksource %s might overflow on 11%% adjustment\n", cs->name);

	cs->max_idle_ns = clocks_calc_max_nsecs(cs->mult, cs->shift, cs->maxadj, cs->mask,
						&cs->max_cycles);
	pr_info("%s: mask: 0x%llx max_cycles: 0x%llx, max_idle_ns: %lld ns\n", cs->name,
		cs->mask, cs->max_cycles, cs->max_idle_ns);
}

/* ---- The watchdog ---- */

static void __clocksource_unstable(struct clocksource *cs)
{
	cs->flags &= ~(CLOCK_SOURCE_VALID_FOR_HRES | CLOCK_SOURCE_WATCHDOG);
	cs->flags |= CLOCK_SOURCE_UNSTABLE;

	/* Not listed (yet or any more): it will never be selected. */
	if (list_empty(&cs->list)) {
		cs->rating = 0;
		return;
	}
	if (cs->mark_unstable)
		cs->mark_unstable(cs);
	if (finished_booting)
		schedule_work(&watchdog_work);
}

extern "C" void clocksource_mark_unstable(struct clocksource *cs)
{
	scoped_guard<spinlock_t> g(&watchdog_lock);

	if (!(cs->flags & CLOCK_SOURCE_UNSTABLE)) {
		if (!list_empty(&cs->list) && list_empty(&cs->wd_list))
			list_add(&cs->wd_list, &watchdog_list);
		__clocksource_unstable(cs);
	}
}

/* Reads watchdog, cs, watchdog with interrupts off until the watchdog's own
 * reads are close together; false (cs marked unstable) when they never
 * are. */
static bool cs_watchdog_read(struct clocksource *cs, u64 *csnow, u64 *wdnow)
{
	unsigned int nretries;
	u64 wd_end, wd_delta;
	s64 wd_delay = 0;

	for (nretries = 0; nretries <= max_cswd_read_retries; nretries++) {
		unsigned long flags;

		local_irq_save(flags);
		*wdnow = watchdog->read(watchdog);
		*csnow = cs->read(cs);
		wd_end = watchdog->read(watchdog);
		local_irq_restore(flags);

		wd_delta = clocksource_delta(wd_end, *wdnow, watchdog->mask);
		wd_delay = clocksource_cyc2ns(wd_delta, watchdog->mult, watchdog->shift);
		if (wd_delay <= WATCHDOG_MAX_SKEW_READ) {
			if (nretries > 1 || nretries >= max_cswd_read_retries)
				pr_warn("timekeeping watchdog on CPU%d: %s retried %d times before success\n",
					smp_processor_id(), watchdog->name, nretries);
			return true;
		}
	}

	pr_warn("timekeeping watchdog on CPU%d: %s read-back delay of %lldns, attempt %d, marking unstable\n",
		smp_processor_id(), watchdog->name, wd_delay, nretries);
	__clocksource_unstable(cs);
	return false;
}

void clocksource_watchdog(struct timer_list *unused)
{
	u64 csnow, wdnow, cslast, wdlast, delta;
	int next_cpu, reset_pending;
	s64 wd_nsec, cs_nsec;
	struct clocksource *cs;

	scoped_guard<spinlock_t> g(&watchdog_lock);
	if (!watchdog_running)
		return;

	reset_pending = atomic_read(&watchdog_reset_pending);

	list_for_each_entry(cs, &watchdog_list, wd_list) {
		if (cs->flags & CLOCK_SOURCE_UNSTABLE) {
			if (finished_booting)
				schedule_work(&watchdog_work);
			continue;
		}

		if (!cs_watchdog_read(cs, &csnow, &wdnow))
			continue;

		/* First sample, or a resume since: only take fresh samples. */
		if (!(cs->flags & CLOCK_SOURCE_WATCHDOG) || atomic_read(&watchdog_reset_pending)) {
			cs->flags |= CLOCK_SOURCE_WATCHDOG;
			cs->wd_last = wdnow;
			cs->cs_last = csnow;
			continue;
		}

		delta = clocksource_delta(wdnow, cs->wd_last, watchdog->mask);
		wd_nsec = clocksource_cyc2ns(delta, watchdog->mult, watchdog->shift);
		delta = clocksource_delta(csnow, cs->cs_last, cs->mask);
		cs_nsec = clocksource_cyc2ns(delta, cs->mult, cs->shift);
		wdlast = cs->wd_last;
		cslast = cs->cs_last;
		cs->cs_last = csnow;
		cs->wd_last = wdnow;

		if (atomic_read(&watchdog_reset_pending))
			continue;

		if (ktime_abs_diff(cs_nsec, wd_nsec) > WATCHDOG_THRESHOLD) {
			pr_warn("timekeeping watchdog on CPU%d: Marking clocksource '%s' as unstable because the skew is too large:\n",
				smp_processor_id(), cs->name);
			pr_warn("                      '%s' wd_now: %llx wd_last: %llx mask: %llx\n",
				watchdog->name, wdnow, wdlast, watchdog->mask);
			pr_warn("                      '%s' cs_now: %llx cs_last: %llx mask: %llx\n",
				cs->name, csnow, cslast, cs->mask);
			__clocksource_unstable(cs);
			continue;
		}

		if (cs == curr_clocksource && cs->tick_stable)
			cs->tick_stable(cs);

		if (!(cs->flags & CLOCK_SOURCE_VALID_FOR_HRES) && (cs->flags & CLOCK_SOURCE_IS_CONTINUOUS) &&
		    (watchdog->flags & CLOCK_SOURCE_IS_CONTINUOUS)) {
			/* Stable and continuous: good for high resolution. */
			cs->flags |= CLOCK_SOURCE_VALID_FOR_HRES;
			if (!finished_booting)
				continue;
			if (cs != curr_clocksource) {
				cs->flags |= CLOCK_SOURCE_RESELECT;
				schedule_work(&watchdog_work);
			} else {
				tick_clock_notify();
			}
		}
	}

	/* A reset is done once every watched clock took fresh samples. */
	if (reset_pending)
		atomic_dec(&watchdog_reset_pending);

	/* Walk across the processors, to catch counters that differ. */
	next_cpu = cpumask_next(raw_smp_processor_id(), cpu_online_mask);
	if (next_cpu >= (int)nr_cpu_ids)
		next_cpu = cpumask_first(cpu_online_mask);
	if (!timer_pending(&watchdog_timer)) {
		watchdog_timer.expires += WATCHDOG_INTERVAL;
		add_timer_on(&watchdog_timer, next_cpu);
	}
}

static void clocksource_start_watchdog(void)
{
	if (watchdog_running || !watchdog || list_empty(&watchdog_list))
		return;
	timer_setup(&watchdog_timer, clocksource_watchdog, 0);
	watchdog_timer.expires = jiffies + WATCHDOG_INTERVAL;
	add_timer_on(&watchdog_timer, cpumask_first(cpu_online_mask));
	watchdog_running = 1;
}

static void clocksource_stop_watchdog(void)
{
	if (!watchdog_running || (watchdog && !list_empty(&watchdog_list)))
		return;
	del_timer(&watchdog_timer);
	watchdog_running = 0;
}

static void clocksource_reset_watchdog(void)
{
	struct clocksource *cs;

	list_for_each_entry(cs, &watchdog_list, wd_list)
		cs->flags &= ~CLOCK_SOURCE_WATCHDOG;
}

static void clocksource_resume_watchdog(void)
{
	atomic_inc(&watchdog_reset_pending);
}

static void clocksource_enqueue_watchdog(struct clocksource *cs)
{
	INIT_LIST_HEAD(&cs->wd_list);

	if (cs->flags & CLOCK_SOURCE_MUST_VERIFY) {
		list_add(&cs->wd_list, &watchdog_list);
		cs->flags &= ~CLOCK_SOURCE_WATCHDOG;
	} else if (cs->flags & CLOCK_SOURCE_IS_CONTINUOUS) {
		/* A trusted continuous counter is good for high resolution. */
		cs->flags |= CLOCK_SOURCE_VALID_FOR_HRES;
	}
}

static void clocksource_select_watchdog(bool fallback)
{
	struct clocksource *cs, *old_wd;

	scoped_guard<spinlock_t> g(&watchdog_lock);
	old_wd = watchdog;
	if (fallback)
		watchdog = nullptr;

	list_for_each_entry(cs, &clocksource_list, list) {
		if (cs->flags & CLOCK_SOURCE_MUST_VERIFY)
			continue;
		if (fallback && cs == old_wd)
			continue;
		if (!watchdog || cs->rating > watchdog->rating)
			watchdog = cs;
	}
	if (!watchdog)
		watchdog = old_wd;

	/* The samples refer to the old reference. */
	if (watchdog != old_wd)
		clocksource_reset_watchdog();

	clocksource_start_watchdog();
}

static void clocksource_dequeue_watchdog(struct clocksource *cs)
{
	if (cs != watchdog && (cs->flags & CLOCK_SOURCE_MUST_VERIFY)) {
		list_del_init(&cs->wd_list);
		clocksource_stop_watchdog();
	}
}

static void clocksource_enqueue(struct clocksource *cs);

/* Demotes the clocksources the watchdog found unstable and clears the
 * reselect requests; true when a new selection is due. */
static int __clocksource_watchdog_kthread(void)
{
	struct clocksource *cs, *tmp;
	int select = 0;

	scoped_guard<spinlock_t> g(&watchdog_lock);
	list_for_each_entry_safe(cs, tmp, &watchdog_list, wd_list) {
		if (cs->flags & CLOCK_SOURCE_UNSTABLE) {
			list_del_init(&cs->wd_list);
			list_del_init(&cs->list);
			cs->rating = 0;
			clocksource_enqueue(cs);
			select = 1;
		}
		if (cs->flags & CLOCK_SOURCE_RESELECT) {
			cs->flags &= ~CLOCK_SOURCE_RESELECT;
			select = 1;
		}
	}
	clocksource_stop_watchdog();
	return select;
}

static int clocksource_watchdog_kthread(void *data)
{
	mutex_lock(&clocksource_mutex);
	if (__clocksource_watchdog_kthread())
		__clocksource_select(false);
	mutex_unlock(&clocksource_mutex);
	return 0;
}

/* The switch away from an unstable clocksource sleeps on clocksource_mutex
 * and under stop-machine: a thread of its own does it, not the worker. */
static void clocksource_watchdog_work(struct work_struct *work)
{
	kthread_run(clocksource_watchdog_kthread, nullptr, "kwatchdog");
}

extern "C" void clocksource_touch_watchdog(void)
{
	clocksource_resume_watchdog();
}

/* ---- The suspend clocksource ---- */

static bool clocksource_is_suspend(struct clocksource *cs)
{
	return cs == suspend_clocksource;
}

static void __clocksource_suspend_select(struct clocksource *cs)
{
	if (!(cs->flags & CLOCK_SOURCE_SUSPEND_NONSTOP))
		return;
	if (cs->suspend || cs->resume)
		pr_warn("Nonstop clocksource %s should not supply suspend/resume interfaces\n",
			cs->name);
	if (!suspend_clocksource || cs->rating > suspend_clocksource->rating)
		suspend_clocksource = cs;
}

static void clocksource_suspend_select(bool fallback)
{
	struct clocksource *cs, *old_suspend;

	old_suspend = suspend_clocksource;
	if (fallback)
		suspend_clocksource = nullptr;

	list_for_each_entry(cs, &clocksource_list, list) {
		if (fallback && cs == old_suspend)
			continue;
		__clocksource_suspend_select(cs);
	}
}

extern "C" void clocksource_start_suspend_timing(struct clocksource *cs, u64 start_cycles)
{
	if (!suspend_clocksource)
		return;

	if (clocksource_is_suspend(cs)) {
		suspend_start = start_cycles;
		return;
	}

	if (suspend_clocksource->enable && suspend_clocksource->enable(suspend_clocksource)) {
		pr_warn_once("Failed to enable the non-suspend-able clocksource.\n");
		return;
	}
	suspend_start = suspend_clocksource->read(suspend_clocksource);
}

extern "C" u64 clocksource_stop_suspend_timing(struct clocksource *cs, u64 cycle_now)
{
	u64 now, delta, nsec = 0;

	if (!suspend_clocksource)
		return 0;

	now = clocksource_is_suspend(cs) ? cycle_now : suspend_clocksource->read(suspend_clocksource);
	if (now > suspend_start) {
		delta = clocksource_delta(now, suspend_start, suspend_clocksource->mask);
		/* The full product: a suspend may last longer than max_cycles. */
		nsec = (u64)(((unsigned __int128)delta * suspend_clocksource->mult) >>
			     suspend_clocksource->shift);
	}

	if (!clocksource_is_suspend(cs) && suspend_clocksource->disable)
		suspend_clocksource->disable(suspend_clocksource);
	return nsec;
}

extern "C" void clocksource_suspend(void)
{
	struct clocksource *cs;

	list_for_each_entry_reverse(cs, &clocksource_list, list)
		if (cs->suspend)
			cs->suspend(cs);
}

extern "C" void clocksource_resume(void)
{
	struct clocksource *cs;

	list_for_each_entry(cs, &clocksource_list, list)
		if (cs->resume)
			cs->resume(cs);
	clocksource_resume_watchdog();
}

/* ---- Selection ---- */

static struct clocksource *clocksource_find_best(bool oneshot, bool skipcur)
{
	struct clocksource *cs;

	if (!finished_booting || list_empty(&clocksource_list))
		return nullptr;

	/* The list is sorted by rating: the first fitting one is the best. */
	list_for_each_entry(cs, &clocksource_list, list) {
		if (skipcur && cs == curr_clocksource)
			continue;
		if (oneshot && !(cs->flags & CLOCK_SOURCE_VALID_FOR_HRES))
			continue;
		return cs;
	}
	return nullptr;
}

static void __clocksource_select(bool skipcur)
{
	bool oneshot = tick_oneshot_mode_active();
	struct clocksource *best, *cs;

	best = clocksource_find_best(oneshot, skipcur);
	if (!best)
		return;

	if (override_name[0]) {
		list_for_each_entry(cs, &clocksource_list, list) {
			if (skipcur && cs == curr_clocksource)
				continue;
			if (strcmp(cs->name, override_name) != 0)
				continue;
			if (!(cs->flags & CLOCK_SOURCE_VALID_FOR_HRES) && oneshot) {
				if (cs->flags & CLOCK_SOURCE_UNSTABLE) {
					pr_warn("Override clocksource %s is unstable and not HRT compatible - cannot switch while in HRT/NOHZ mode\n",
						cs->name);
					override_name[0] = 0;
				} else {
					pr_info("Override clocksource %s is not currently HRT compatible - deferring\n",
						cs->name);
				}
			} else {
				best = cs;
			}
			break;
		}
	}

	if (curr_clocksource != best && !timekeeping_notify(best)) {
		pr_info("Switched to clocksource %s\n", best->name);
		curr_clocksource = best;
	}
}

/* Applies the best choice once the boot is far enough along. */
static int clocksource_done_booting(void)
{
	mutex_lock(&clocksource_mutex);
	curr_clocksource = clocksource_default_clock();
	finished_booting = 1;
	/* Demote what the watchdog found unstable during the boot. */
	__clocksource_watchdog_kthread();
	__clocksource_select(false);
	mutex_unlock(&clocksource_mutex);
	return 0;
}
fs_initcall(clocksource_done_booting);

static void clocksource_enqueue(struct clocksource *cs)
{
	struct list_head *entry = &clocksource_list;
	struct clocksource *tmp;

	/* After every entry of at least the same rating. */
	list_for_each_entry(tmp, &clocksource_list, list) {
		if (tmp->rating < cs->rating)
			break;
		entry = &tmp->list;
	}
	list_add(&cs->list, entry);
}

extern "C" int __clocksource_register_scale(struct clocksource *cs, u32 scale, u32 freq)
{
	__clocksource_update_freq_scale(cs, scale, freq);

	mutex_lock(&clocksource_mutex);
	{
		scoped_guard<spinlock_t> g(&watchdog_lock);
		clocksource_enqueue(cs);
		clocksource_enqueue_watchdog(cs);
	}
	__clocksource_select(false);
	clocksource_select_watchdog(false);
	__clocksource_suspend_select(cs);
	mutex_unlock(&clocksource_mutex);
	return 0;
}

extern "C" void clocksource_change_rating(struct clocksource *cs, int rating)
{
	mutex_lock(&clocksource_mutex);
	{
		scoped_guard<spinlock_t> g(&watchdog_lock);
		list_del(&cs->list);
		cs->rating = rating;
		clocksource_enqueue(cs);
	}
	__clocksource_select(false);
	clocksource_select_watchdog(false);
	clocksource_suspend_select(false);
	mutex_unlock(&clocksource_mutex);
}

/* Takes cs out of use and off the list; -EBUSY when nothing can replace it
 * as watchdog or as current clocksource.  Under clocksource_mutex. */
static int clocksource_unbind(struct clocksource *cs)
{
	if (cs == watchdog) {
		clocksource_select_watchdog(true);
		if (cs == watchdog)
			return -EBUSY;
	}

	if (cs == curr_clocksource) {
		__clocksource_select(true);
		if (cs == curr_clocksource)
			return -EBUSY;
	}

	if (clocksource_is_suspend(cs))
		clocksource_suspend_select(true);

	scoped_guard<spinlock_t> g(&watchdog_lock);
	clocksource_dequeue_watchdog(cs);
	list_del_init(&cs->list);
	return 0;
}

extern "C" int clocksource_unregister(struct clocksource *cs)
{
	int ret = 0;

	mutex_lock(&clocksource_mutex);
	if (!list_empty(&cs->list))
		ret = clocksource_unbind(cs);
	mutex_unlock(&clocksource_mutex);
	return ret;
}

extern "C" ssize_t sysfs_get_uname(const char *buf, char *dst, size_t cnt)
{
	size_t ret = cnt;

	if (!cnt || cnt >= CS_NAME_LEN)
		return -EINVAL;

	/* Strip one trailing newline. */
	if (buf[cnt - 1] == '\n')
		cnt--;
	if (cnt > 0)
		memcpy(dst, buf, cnt);
	dst[cnt] = 0;
	return ret;
}

/* Temporary: the "clocksource0" files (current, available, unbind) come
 * with sysfs. */

static int boot_override_clocksource(char *str)
{
	mutex_lock(&clocksource_mutex);
	if (str)
		strlcpy(override_name, str, sizeof(override_name));
	mutex_unlock(&clocksource_mutex);
	return 1;
}
__setup("clocksource=", boot_override_clocksource);

static int boot_override_clock(char *str)
{
	if (!strcmp(str, "pmtmr")) {
		pr_warn("clock=pmtmr is deprecated - use clocksource=acpi_pm\n");
		return boot_override_clocksource((char *)"acpi_pm");
	}
	pr_warn("clock= boot option is deprecated - use clocksource=xyz\n");
	return boot_override_clocksource(str);
}
__setup("clock=", boot_override_clock);

/* For tests: the current clocksource and the watchdog. */
struct clocksource *clocksource_current(void)
{
	return curr_clocksource;
}

struct clocksource *clocksource_watchdog_current(void)
{
	return watchdog;
}

/* Names of the listed clocksources, separated by blanks, in list order. */
size_t clocksource_list_names(char *buf, size_t size)
{
	struct clocksource *cs;
	size_t len = 0;

	if (!size)
		return 0;
	buf[0] = 0;
	mutex_lock(&clocksource_mutex);
	list_for_each_entry(cs, &clocksource_list, list) {
		size_t n = strlen(cs->name);

		if (len + n + 2 > size)
			break;
		memcpy(buf + len, cs->name, n);
		len += n;
		buf[len++] = ' ';
		buf[len] = 0;
	}
	mutex_unlock(&clocksource_mutex);
	return len;
}
