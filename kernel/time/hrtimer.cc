/* High-resolution timers.
 *
 * Each processor has one hrtimer_cpu_base with eight clock bases (four
 * clocks, hard and soft).  The base's raw lock, taken with interrupts off,
 * protects its queues and state; a timer's lock is found through
 * timer->base, which points at the migration base while the timer moves
 * between processors (lockers then retry).  Callbacks run without the
 * lock; base->running and base->seq let hrtimer_active answer without it.
 * Soft timers expire in the soft interrupt under softirq_expiry_lock, on
 * which a canceller of a running soft timer sleeps. */
#include "tick-internal.h"

#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/jiffies.h>
#include <tarel/string.h>
#include <tarel/clockchips.h>
#include <tarel/cpumask.h>
#include <tarel/hrtimer.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/kstrtox.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/smp.h>
#include <tarel/interrupt.h>
#include <tarel/spinlock.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>
#include <tarel/timekeeping.h>
#include <tarel/workqueue.h>

#define HRTIMER_ACTIVE_HARD ((1U << HRTIMER_BASE_MONOTONIC_SOFT) - 1)
#define HRTIMER_ACTIVE_SOFT (HRTIMER_ACTIVE_HARD << HRTIMER_BASE_MONOTONIC_SOFT)
#define HRTIMER_ACTIVE_ALL (HRTIMER_ACTIVE_SOFT | HRTIMER_ACTIVE_HARD)

/* The longest delay the hang logic programs after a slow interrupt. */
#define HRTIMER_MAX_HANG_DELAY (100 * NSEC_PER_MSEC)

static constexpr struct {
	clockid_t clockid;
	ktime_t (*get_time)(void);
} base_clocks[HRTIMER_BASE_MONOTONIC_SOFT] = {
	{CLOCK_MONOTONIC, ktime_get},
	{CLOCK_REALTIME, ktime_get_real},
	{CLOCK_BOOTTIME, ktime_get_boottime},
	{CLOCK_TAI, ktime_get_clocktai},
};

DEFINE_PER_CPU(struct hrtimer_cpu_base, hrtimer_bases);

/* Clock id to hard base index; -1 for an invalid id. */
static constexpr int hrtimer_clock_to_base_table[MAX_CLOCKS] = {
	HRTIMER_BASE_REALTIME, HRTIMER_BASE_MONOTONIC, -1, -1, -1, -1, -1, HRTIMER_BASE_BOOTTIME,
	-1, -1, -1, HRTIMER_BASE_TAI, -1, -1, -1, -1,
};

extern "C" {
unsigned int hrtimer_resolution = (unsigned int)TICK_NSEC;
}

static bool hrtimer_hres_enabled = true;

static int setup_hrtimer_hres(char *str)
{
	return kstrtobool(str, &hrtimer_hres_enabled) == 0;
}
__setup("highres=", setup_hrtimer_hres);

/* The placeholder a moving timer's base points at: lockers retry. */
static struct hrtimer_cpu_base migration_cpu_base;
#define migration_base migration_cpu_base.clock_base[0]

static void clock_was_set_work(struct work_struct *work);
static DECLARE_WORK(hrtimer_work, clock_was_set_work);

static inline bool is_migration_base(const struct hrtimer_clock_base *base)
{
	return base == &migration_base;
}

static inline bool hrtimer_base_is_local(const struct hrtimer_cpu_base *cpu_base)
{
	return cpu_base == this_cpu_ptr(&hrtimer_bases);
}

/* Locks the CPU base the timer belongs to; returns its clock base. */
static struct hrtimer_clock_base *lock_hrtimer_base(const struct hrtimer *timer, unsigned long *flags)
{
	struct hrtimer_clock_base *base;

	for (;;) {
		base = READ_ONCE(timer->base);
		if (likely(!is_migration_base(base))) {
			*flags = _raw_spin_lock_irqsave(&base->cpu_base->lock);
			if (likely(base == timer->base))
				return base;
			raw_spin_unlock_irqrestore(&base->cpu_base->lock, *flags);
		}
		__builtin_ia32_pause();
	}
}

static inline void unlock_hrtimer_base(const struct hrtimer *timer, unsigned long *flags)
{
	raw_spin_unlock_irqrestore(&timer->base->cpu_base->lock, *flags);
}

/* ---- Next event ---- */

static ktime_t __hrtimer_next_event_base(struct hrtimer_cpu_base *cpu_base,
					 const struct hrtimer *exclude, unsigned int active,
					 ktime_t expires_next)
{
	while (active) {
		unsigned int idx = __builtin_ctz(active);
		struct hrtimer_clock_base *base = &cpu_base->clock_base[idx];
		struct timerqueue_node *next;
		struct hrtimer *timer;
		ktime_t expires;

		active &= ~(1U << idx);

		next = timerqueue_getnext(&base->active);
		timer = container_of(next, struct hrtimer, node);
		if (timer == exclude) {
			next = timerqueue_iterate_next(next);
			if (!next)
				continue;
			timer = container_of(next, struct hrtimer, node);
		}
		expires = timer->node.expires - base->offset;
		if (expires < expires_next) {
			expires_next = expires;
			if (exclude)
				continue;
			if (timer->is_soft)
				cpu_base->softirq_next_timer = timer;
			else
				cpu_base->next_timer = timer;
		}
	}
	/* A REALTIME timer set before the monotonic epoch: fire at once. */
	if (expires_next < 0)
		expires_next = 0;
	return expires_next;
}

static ktime_t __hrtimer_get_next_event(struct hrtimer_cpu_base *cpu_base, unsigned int active_mask)
{
	struct hrtimer *next_timer = nullptr;
	ktime_t expires_next = KTIME_MAX;
	unsigned int active;

	if (!cpu_base->softirq_activated && (active_mask & HRTIMER_ACTIVE_SOFT)) {
		active = cpu_base->active_bases & HRTIMER_ACTIVE_SOFT;
		cpu_base->softirq_next_timer = nullptr;
		expires_next = __hrtimer_next_event_base(cpu_base, nullptr, active, KTIME_MAX);
		next_timer = cpu_base->softirq_next_timer;
	}

	if (active_mask & HRTIMER_ACTIVE_HARD) {
		active = cpu_base->active_bases & HRTIMER_ACTIVE_HARD;
		cpu_base->next_timer = next_timer;
		expires_next = __hrtimer_next_event_base(cpu_base, nullptr, active, expires_next);
	}
	return expires_next;
}

/* The earliest event: the soft one too, since the hard interrupt raises
 * the soft interrupt. */
static ktime_t hrtimer_update_next_event(struct hrtimer_cpu_base *cpu_base)
{
	ktime_t expires_next, soft = KTIME_MAX;

	if (!cpu_base->softirq_activated) {
		soft = __hrtimer_get_next_event(cpu_base, HRTIMER_ACTIVE_SOFT);
		cpu_base->softirq_expires_next = soft;
	}

	expires_next = __hrtimer_get_next_event(cpu_base, HRTIMER_ACTIVE_HARD);
	if (expires_next > soft) {
		cpu_base->next_timer = cpu_base->softirq_next_timer;
		expires_next = soft;
	}
	return expires_next;
}

static inline ktime_t hrtimer_update_base(struct hrtimer_cpu_base *base)
{
	ktime_t *offs_real = &base->clock_base[HRTIMER_BASE_REALTIME].offset;
	ktime_t *offs_boot = &base->clock_base[HRTIMER_BASE_BOOTTIME].offset;
	ktime_t *offs_tai = &base->clock_base[HRTIMER_BASE_TAI].offset;
	ktime_t now;

	now = ktime_get_update_offsets_now(&base->clock_was_set_seq, offs_real, offs_boot, offs_tai);

	base->clock_base[HRTIMER_BASE_REALTIME_SOFT].offset = *offs_real;
	base->clock_base[HRTIMER_BASE_BOOTTIME_SOFT].offset = *offs_boot;
	base->clock_base[HRTIMER_BASE_TAI_SOFT].offset = *offs_tai;
	return now;
}

static inline bool __hrtimer_hres_active(struct hrtimer_cpu_base *cpu_base)
{
	return cpu_base->hres_active;
}

static void hrtimer_force_reprogram(struct hrtimer_cpu_base *cpu_base, int skip_equal)
{
	ktime_t expires_next = hrtimer_update_next_event(cpu_base);

	if (skip_equal && expires_next == cpu_base->expires_next)
		return;

	cpu_base->expires_next = expires_next;

	/* After a hang the delay programmed by the interrupt stays. */
	if (!__hrtimer_hres_active(cpu_base) || cpu_base->hang_detected)
		return;
	tick_program_event(cpu_base->expires_next, 1);
}

static void hrtimer_reprogram(struct hrtimer *timer, bool reprogram)
{
	struct hrtimer_cpu_base *cpu_base = this_cpu_ptr(&hrtimer_bases);
	struct hrtimer_clock_base *base = timer->base;
	ktime_t expires = timer->node.expires - base->offset;

	WARN_ON_ONCE(timer->node.expires < 0);
	if (expires < 0)
		expires = 0;

	if (timer->is_soft) {
		struct hrtimer_cpu_base *timer_cpu_base = base->cpu_base;

		if (timer_cpu_base->softirq_activated)
			return;
		if (!(expires < timer_cpu_base->softirq_expires_next))
			return;
		timer_cpu_base->softirq_next_timer = timer;
		timer_cpu_base->softirq_expires_next = expires;
		if (!(expires < timer_cpu_base->expires_next) || !reprogram)
			return;
	}

	/* A remote device is never programmed from here. */
	if (base->cpu_base != cpu_base)
		return;
	/* The interrupt re-evaluates on its way out. */
	if (cpu_base->in_hrtirq)
		return;
	if (expires >= cpu_base->expires_next)
		return;

	cpu_base->next_timer = timer;
	cpu_base->expires_next = expires;

	if (!__hrtimer_hres_active(cpu_base) || cpu_base->hang_detected)
		return;
	tick_program_event(expires, 1);
}

static void hrtimer_update_softirq_timer(struct hrtimer_cpu_base *cpu_base, bool reprogram)
{
	ktime_t expires = __hrtimer_get_next_event(cpu_base, HRTIMER_ACTIVE_SOFT);

	if (expires == KTIME_MAX)
		return;
	hrtimer_reprogram(cpu_base->softirq_next_timer, reprogram);
}

/* ---- Queueing ---- */

static bool enqueue_hrtimer(struct hrtimer *timer, struct hrtimer_clock_base *base, enum hrtimer_mode mode)
{
	base->cpu_base->active_bases |= 1U << base->index;
	WRITE_ONCE(timer->state, HRTIMER_STATE_ENQUEUED);
	return timerqueue_add(&base->active, &timer->node);
}

static void __remove_hrtimer(struct hrtimer *timer, struct hrtimer_clock_base *base, u8 newstate,
			     int reprogram)
{
	struct hrtimer_cpu_base *cpu_base = base->cpu_base;
	u8 state = timer->state;

	WRITE_ONCE(timer->state, newstate);
	if (!(state & HRTIMER_STATE_ENQUEUED))
		return;

	if (!timerqueue_del(&base->active, &timer->node))
		cpu_base->active_bases &= ~(1U << base->index);

	if (reprogram && timer == cpu_base->next_timer)
		hrtimer_force_reprogram(cpu_base, 1);
}

static inline int remove_hrtimer(struct hrtimer *timer, struct hrtimer_clock_base *base, bool restart,
				 bool keep_local)
{
	u8 state = timer->state;

	if (state & HRTIMER_STATE_ENQUEUED) {
		bool reprogram = hrtimer_base_is_local(base->cpu_base) && !keep_local;

		/* A restart keeps the state enqueued so that the timer never
		 * looks inactive meanwhile. */
		if (!restart)
			state = HRTIMER_STATE_INACTIVE;
		__remove_hrtimer(timer, base, state, reprogram);
		return 1;
	}
	return 0;
}


/* Moves the timer to this processor's base of the same index.  Timer
 * migration towards busy processors is off by default, so this processor
 * is always the target. */
static struct hrtimer_clock_base *switch_hrtimer_base(struct hrtimer *timer,
						      struct hrtimer_clock_base *base, int pinned,
						      unsigned long *flags)
{
	struct hrtimer_cpu_base *new_cpu_base = this_cpu_ptr(&hrtimer_bases);
	struct hrtimer_clock_base *new_base = &new_cpu_base->clock_base[base->index];

	if (base == new_base)
		return base;

	/* Never move a timer whose callback is running. */
	if (unlikely(hrtimer_callback_running(timer)))
		return base;

	WRITE_ONCE(timer->base, &migration_base);
	raw_spin_unlock(&base->cpu_base->lock);
	raw_spin_lock(&new_base->cpu_base->lock);
	WRITE_ONCE(timer->base, new_base);
	return new_base;
}

static int __hrtimer_start_range_ns(struct hrtimer *timer, ktime_t tim, u64 delta_ns,
				    const enum hrtimer_mode mode, struct hrtimer_clock_base *base,
				    unsigned long *flags)
{
	struct hrtimer_cpu_base *this_cpu_base = this_cpu_ptr(&hrtimer_bases);
	struct hrtimer_clock_base *new_base;
	bool force_local, first;

	/* Restarting the timer that defines this processor's next event:
	 * reprogram once, after the enqueue. */
	force_local = base->cpu_base == this_cpu_base && base->cpu_base->next_timer == timer;

	remove_hrtimer(timer, base, true, force_local);

	if (mode & HRTIMER_MODE_REL)
		tim = ktime_add_safe(tim, base->get_time());
	hrtimer_set_expires_range_ns(timer, tim, delta_ns);

	if (!force_local)
		new_base = switch_hrtimer_base(timer, base, mode & HRTIMER_MODE_PINNED, flags);
	else
		new_base = base;

	first = enqueue_hrtimer(timer, new_base, mode);
	if (!force_local)
		return first;

	hrtimer_force_reprogram(new_base->cpu_base, 1);
	return 0;
}

extern "C" void hrtimer_start_range_ns(struct hrtimer *timer, ktime_t tim, u64 delta_ns,
				       const enum hrtimer_mode mode)
{
	struct hrtimer_clock_base *base;
	unsigned long flags;

	base = lock_hrtimer_base(timer, &flags);
	if (__hrtimer_start_range_ns(timer, tim, delta_ns, mode, base, &flags))
		hrtimer_reprogram(timer, true);
	unlock_hrtimer_base(timer, &flags);
}

extern "C" bool hrtimer_active(const struct hrtimer *timer)
{
	struct hrtimer_clock_base *base;
	unsigned int seq;

	do {
		base = READ_ONCE(timer->base);
		seq = raw_read_seqcount_begin(&base->seq);
		if (timer->state != HRTIMER_STATE_INACTIVE || base->running == timer)
			return true;
	} while (read_seqcount_retry(&base->seq, seq) || base != READ_ONCE(timer->base));
	return false;
}

extern "C" int hrtimer_try_to_cancel(struct hrtimer *timer)
{
	struct hrtimer_clock_base *base;
	unsigned long flags;
	int ret = -1;

	/* Plainly inactive: no lock needed. */
	if (!hrtimer_active(timer))
		return 0;

	base = lock_hrtimer_base(timer, &flags);
	if (!hrtimer_callback_running(timer))
		ret = remove_hrtimer(timer, base, false, false);
	unlock_hrtimer_base(timer, &flags);
	return ret;
}

extern "C" void hrtimer_grab_expiry_lock(const struct hrtimer *timer)
{
	struct hrtimer_clock_base *base = READ_ONCE(timer->base);

	if (timer->is_soft && !is_migration_base(base)) {
		spin_lock(&base->cpu_base->softirq_expiry_lock);
		spin_unlock(&base->cpu_base->softirq_expiry_lock);
	}
}

extern "C" int hrtimer_cancel(struct hrtimer *timer)
{
	int ret;

	do {
		ret = hrtimer_try_to_cancel(timer);
		if (ret < 0)
			hrtimer_grab_expiry_lock(timer);
	} while (ret < 0);
	return ret;
}

extern "C" ktime_t __hrtimer_get_remaining(const struct hrtimer *timer, bool adjust)
{
	unsigned long flags;
	ktime_t rem;

	lock_hrtimer_base(timer, &flags);
	rem = timer->node.expires - timer->base->get_time();
	unlock_hrtimer_base(timer, &flags);
	return rem;
}

extern "C" u64 hrtimer_get_next_event(void)
{
	struct hrtimer_cpu_base *cpu_base = this_cpu_ptr(&hrtimer_bases);
	u64 expires = KTIME_MAX;

	scoped_guard<raw_spinlock_t, irqsave> g(&cpu_base->lock);
	if (!__hrtimer_hres_active(cpu_base))
		expires = (u64)__hrtimer_get_next_event(cpu_base, HRTIMER_ACTIVE_ALL);
	return expires;
}

extern "C" u64 hrtimer_next_event_without(const struct hrtimer *exclude)
{
	struct hrtimer_cpu_base *cpu_base = this_cpu_ptr(&hrtimer_bases);
	u64 expires = KTIME_MAX;
	unsigned int active;

	scoped_guard<raw_spinlock_t, irqsave> g(&cpu_base->lock);
	if (__hrtimer_hres_active(cpu_base)) {
		if (!cpu_base->softirq_activated) {
			active = cpu_base->active_bases & HRTIMER_ACTIVE_SOFT;
			expires = (u64)__hrtimer_next_event_base(cpu_base, exclude, active, KTIME_MAX);
		}
		active = cpu_base->active_bases & HRTIMER_ACTIVE_HARD;
		expires = (u64)__hrtimer_next_event_base(cpu_base, exclude, active, (ktime_t)expires);
	}
	return expires;
}

static inline int hrtimer_clockid_to_base(clockid_t clock_id)
{
	if (likely(clock_id >= 0 && clock_id < MAX_CLOCKS)) {
		int base = hrtimer_clock_to_base_table[clock_id];

		if (likely(base >= 0))
			return base;
	}
	WARN(1, "Invalid clockid %d. Using MONOTONIC\n", clock_id);
	return HRTIMER_BASE_MONOTONIC;
}

static void __hrtimer_init(struct hrtimer *timer, clockid_t clock_id, enum hrtimer_mode mode)
{
	bool softtimer = !!(mode & HRTIMER_MODE_SOFT);
	struct hrtimer_cpu_base *cpu_base;
	int base;

	/* Neither soft nor hard asked for: soft on this build. */
	if (!(mode & (HRTIMER_MODE_SOFT | HRTIMER_MODE_HARD)))
		softtimer = true;
	base = softtimer ? HRTIMER_MAX_CLOCK_BASES / 2 : 0;

	memset(timer, 0, sizeof(struct hrtimer));
	cpu_base = raw_cpu_ptr(&hrtimer_bases);

	/* A relative REALTIME timer measures an interval: monotonic. */
	if (clock_id == CLOCK_REALTIME && (mode & HRTIMER_MODE_REL))
		clock_id = CLOCK_MONOTONIC;

	base += hrtimer_clockid_to_base(clock_id);
	timer->is_soft = softtimer;
	timer->base = &cpu_base->clock_base[base];
	timerqueue_init(&timer->node);
}

extern "C" void hrtimer_init(struct hrtimer *timer, clockid_t clock_id, enum hrtimer_mode mode)
{
	__hrtimer_init(timer, clock_id, mode);
}

extern "C" u64 hrtimer_forward(struct hrtimer *timer, ktime_t now, ktime_t interval)
{
	u64 orun = 1;
	ktime_t delta;

	delta = now - timer->node.expires;
	if (delta < 0)
		return 0;

	if (WARN_ON(timer->state & HRTIMER_STATE_ENQUEUED))
		return 0;

	if (interval < (ktime_t)hrtimer_resolution)
		interval = hrtimer_resolution;

	if (unlikely(delta >= interval)) {
		s64 incr = interval;

		WARN_ON(incr < 0);
		orun = (u64)(delta / incr);
		timer->node.expires = (ktime_t)((u64)timer->node.expires + (u64)incr * orun);
		timer->_softexpires = (ktime_t)((u64)timer->_softexpires + (u64)incr * orun);
		if (timer->node.expires > now)
			return orun;
		orun++;
	}
	timer->node.expires = ktime_add_safe(timer->node.expires, interval);
	timer->_softexpires = ktime_add_safe(timer->_softexpires, interval);
	return orun;
}

/* ---- Expiry ---- */

static void __run_hrtimer(struct hrtimer_cpu_base *cpu_base, struct hrtimer_clock_base *base,
			  struct hrtimer *timer, ktime_t *now, unsigned long flags)
{
	enum hrtimer_restart (*fn)(struct hrtimer *);
	int restart;

	base->running = timer;

	/* Readers of hrtimer_active see either the queued timer or the
	 * running one, never neither. */
	raw_write_seqcount_begin(&base->seq);
	__remove_hrtimer(timer, base, HRTIMER_STATE_INACTIVE, 0);
	fn = timer->function;
	raw_write_seqcount_end(&base->seq);

	raw_spin_unlock_irqrestore(&cpu_base->lock, flags);
	restart = fn(timer);
	raw_spin_lock_irq(&cpu_base->lock);

	/* The callback or another processor may have enqueued it already. */
	if (restart != HRTIMER_NORESTART && !(timer->state & HRTIMER_STATE_ENQUEUED))
		enqueue_hrtimer(timer, base, HRTIMER_MODE_ABS);

	raw_write_seqcount_begin(&base->seq);
	raw_write_seqcount_end(&base->seq);

	WARN_ON_ONCE(base->running != timer);
	base->running = nullptr;
}

static void __hrtimer_run_queues(struct hrtimer_cpu_base *cpu_base, ktime_t now, unsigned long flags,
				 unsigned int active_mask)
{
	unsigned int active = cpu_base->active_bases & active_mask;

	while (active) {
		unsigned int idx = __builtin_ctz(active);
		struct hrtimer_clock_base *base = &cpu_base->clock_base[idx];
		struct timerqueue_node *node;
		ktime_t basenow;

		active &= ~(1U << idx);
		basenow = now + base->offset;

		while ((node = timerqueue_getnext(&base->active))) {
			struct hrtimer *timer = container_of(node, struct hrtimer, node);

			if (basenow < hrtimer_get_softexpires(timer))
				break;
			__run_hrtimer(cpu_base, base, timer, &basenow, flags);
		}
	}
}

static void hrtimer_run_softirq(struct softirq_action *h)
{
	struct hrtimer_cpu_base *cpu_base = this_cpu_ptr(&hrtimer_bases);
	unsigned long flags;
	ktime_t now;

	spin_lock(&cpu_base->softirq_expiry_lock);
	raw_spin_lock_irqsave(&cpu_base->lock, flags);

	now = hrtimer_update_base(cpu_base);
	__hrtimer_run_queues(cpu_base, now, flags, HRTIMER_ACTIVE_SOFT);

	cpu_base->softirq_activated = 0;
	hrtimer_update_softirq_timer(cpu_base, true);

	raw_spin_unlock_irqrestore(&cpu_base->lock, flags);
	spin_unlock(&cpu_base->softirq_expiry_lock);
}

static inline void hrtimer_raise_softirq_if_due(struct hrtimer_cpu_base *cpu_base, ktime_t now)
{
	if (!(now < cpu_base->softirq_expires_next)) {
		cpu_base->softirq_expires_next = KTIME_MAX;
		cpu_base->softirq_activated = 1;
		raise_softirq_irqoff(HRTIMER_SOFTIRQ);
	}
}

extern "C" void hrtimer_interrupt(struct clock_event_device *dev)
{
	struct hrtimer_cpu_base *cpu_base = this_cpu_ptr(&hrtimer_bases);
	ktime_t expires_next, now, entry_time, delta;
	unsigned long flags;
	int retries = 0;

	BUG_ON(!cpu_base->hres_active);
	cpu_base->nr_events++;
	dev->next_event = KTIME_MAX;

	raw_spin_lock_irqsave(&cpu_base->lock, flags);
	entry_time = now = hrtimer_update_base(cpu_base);
	for (;;) {
		cpu_base->in_hrtirq = 1;
		/* Refuse to have timers moved here meanwhile. */
		cpu_base->expires_next = KTIME_MAX;

		hrtimer_raise_softirq_if_due(cpu_base, now);
		__hrtimer_run_queues(cpu_base, now, flags, HRTIMER_ACTIVE_HARD);

		expires_next = hrtimer_update_next_event(cpu_base);
		cpu_base->expires_next = expires_next;
		cpu_base->in_hrtirq = 0;
		raw_spin_unlock_irqrestore(&cpu_base->lock, flags);

		if (!tick_program_event(expires_next, 0)) {
			cpu_base->hang_detected = 0;
			return;
		}

		/* The next event is already due: another pass, three at most. */
		raw_spin_lock_irqsave(&cpu_base->lock, flags);
		now = hrtimer_update_base(cpu_base);
		cpu_base->nr_retries++;
		if (++retries >= 3)
			break;
	}

	/* Give the system time to make progress before the next event. */
	cpu_base->nr_hangs++;
	cpu_base->hang_detected = 1;
	raw_spin_unlock_irqrestore(&cpu_base->lock, flags);

	delta = now - entry_time;
	if ((unsigned int)delta > cpu_base->max_hang_time)
		cpu_base->max_hang_time = (unsigned int)delta;
	if (delta > HRTIMER_MAX_HANG_DELAY)
		expires_next = now + HRTIMER_MAX_HANG_DELAY;
	else
		expires_next = now + delta;
	tick_program_event(expires_next, 1);
	pr_warn_once("hrtimer: interrupt took %llu ns\n", (unsigned long long)delta);
}

static void retrigger_next_event(void *arg)
{
	struct hrtimer_cpu_base *base = this_cpu_ptr(&hrtimer_bases);

	if (!__hrtimer_hres_active(base))
		return;
	raw_spin_lock(&base->lock);
	hrtimer_update_base(base);
	hrtimer_force_reprogram(base, 0);
	raw_spin_unlock(&base->lock);
}

/* Switches this processor to high-resolution mode. */
static void hrtimer_switch_to_hres(void)
{
	struct hrtimer_cpu_base *base = this_cpu_ptr(&hrtimer_bases);

	if (tick_init_highres()) {
		pr_warn("Could not switch to high resolution mode on CPU %u\n", base->cpu);
		return;
	}
	base->hres_active = 1;
	hrtimer_resolution = 1;
	tick_setup_sched_timer();
	retrigger_next_event(nullptr);
}

extern "C" void hrtimer_run_queues(void)
{
	struct hrtimer_cpu_base *cpu_base = this_cpu_ptr(&hrtimer_bases);
	unsigned long flags;
	ktime_t now;

	if (__hrtimer_hres_active(cpu_base))
		return;

	if (tick_check_oneshot_change(!hrtimer_hres_enabled)) {
		hrtimer_switch_to_hres();
		return;
	}

	raw_spin_lock_irqsave(&cpu_base->lock, flags);
	now = hrtimer_update_base(cpu_base);
	hrtimer_raise_softirq_if_due(cpu_base, now);
	__hrtimer_run_queues(cpu_base, now, flags, HRTIMER_ACTIVE_HARD);
	raw_spin_unlock_irqrestore(&cpu_base->lock, flags);
}

extern "C" void clock_was_set(void)
{
	on_each_cpu(retrigger_next_event, nullptr, 1);
	timerfd_clock_was_set();
}

static void clock_was_set_work(struct work_struct *work)
{
	clock_was_set();
}

extern "C" void clock_was_set_delayed(void)
{
	queue_work(system_unbound_wq, &hrtimer_work);
}

extern "C" void hrtimers_resume(void)
{
	retrigger_next_event(nullptr);
	clock_was_set_delayed();
}

extern "C" int hrtimers_prepare_cpu(unsigned int cpu)
{
	struct hrtimer_cpu_base *cpu_base = &per_cpu(hrtimer_bases, cpu);
	int i;

	for (i = 0; i < HRTIMER_MAX_CLOCK_BASES; i++) {
		struct hrtimer_clock_base *clock_b = &cpu_base->clock_base[i];

		clock_b->cpu_base = cpu_base;
		clock_b->index = i;
		clock_b->clockid = base_clocks[i % HRTIMER_BASE_MONOTONIC_SOFT].clockid;
		clock_b->get_time = base_clocks[i % HRTIMER_BASE_MONOTONIC_SOFT].get_time;
		seqcount_init(&clock_b->seq);
		timerqueue_init_head(&clock_b->active);
	}

	raw_spin_lock_init(&cpu_base->lock);
	cpu_base->cpu = cpu;
	cpu_base->active_bases = 0;
	cpu_base->hres_active = 0;
	cpu_base->hang_detected = 0;
	cpu_base->next_timer = nullptr;
	cpu_base->softirq_next_timer = nullptr;
	cpu_base->expires_next = KTIME_MAX;
	cpu_base->softirq_expires_next = KTIME_MAX;
	spin_lock_init(&cpu_base->softirq_expiry_lock);
	return 0;
}

static void migrate_hrtimer_list(struct hrtimer_clock_base *old_base, struct hrtimer_clock_base *new_base)
{
	struct timerqueue_node *node;

	while ((node = timerqueue_getnext(&old_base->active))) {
		struct hrtimer *timer = container_of(node, struct hrtimer, node);

		BUG_ON(hrtimer_callback_running(timer));
		/* Enqueued throughout, so it never looks inactive. */
		__remove_hrtimer(timer, old_base, HRTIMER_STATE_ENQUEUED, 0);
		timer->base = new_base;
		enqueue_hrtimer(timer, new_base, HRTIMER_MODE_ABS);
	}
}

extern "C" int hrtimers_dead_cpu(unsigned int scpu)
{
	struct hrtimer_cpu_base *old_base, *new_base;
	unsigned long flags;
	int i;

	BUG_ON(cpu_online(scpu));
	tick_cancel_sched_timer(scpu);

	/* Temporary: bottom halves are disabled here as well once soft
	 * interrupts run in threads (with the interrupt core). */
	local_irq_save(flags);
	old_base = &per_cpu(hrtimer_bases, scpu);
	new_base = this_cpu_ptr(&hrtimer_bases);
	raw_spin_lock(&new_base->lock);
	raw_spin_lock(&old_base->lock);

	for (i = 0; i < HRTIMER_MAX_CLOCK_BASES; i++)
		migrate_hrtimer_list(&old_base->clock_base[i], &new_base->clock_base[i]);

	hrtimer_update_softirq_timer(new_base, false);

	raw_spin_unlock(&old_base->lock);
	raw_spin_unlock(&new_base->lock);

	/* Run what is due already and reprogram this processor's device. */
	if (__hrtimer_hres_active(new_base)) {
		struct tick_device *td = this_cpu_ptr(&tick_cpu_device);

		if (td->evtdev)
			hrtimer_interrupt(td->evtdev);
	}
	local_irq_restore(flags);
	return 0;
}

extern "C" void hrtimers_init(void)
{
	hrtimers_prepare_cpu(smp_processor_id());
	open_softirq(HRTIMER_SOFTIRQ, hrtimer_run_softirq);
}

/* ---- Sleepers ---- */

static enum hrtimer_restart hrtimer_wakeup(struct hrtimer *timer)
{
	struct hrtimer_sleeper *t = container_of(timer, struct hrtimer_sleeper, timer);
	struct task_struct *task = t->task;

	/* A cleared task tells the sleeper its time has passed. */
	t->task = nullptr;
	if (task)
		wake_up_process(task);
	return HRTIMER_NORESTART;
}

static inline bool task_is_realtime_policy(const struct task_struct *p)
{
	return p->policy == SCHED_FIFO || p->policy == SCHED_RR || p->policy == SCHED_DEADLINE;
}

static void __hrtimer_init_sleeper(struct hrtimer_sleeper *sl, clockid_t clock_id, enum hrtimer_mode mode,
				   struct task_struct *task)
{
	/* Real-time sleepers, and everything before the system runs, are
	 * woken from hard interrupt context; the rest from the soft
	 * interrupt thread. */
	if (!(mode & (HRTIMER_MODE_SOFT | HRTIMER_MODE_HARD))) {
		if (task_is_realtime_policy(current) || system_state != SYSTEM_RUNNING)
			mode = mode | HRTIMER_MODE_HARD;
		else
			mode = mode | HRTIMER_MODE_SOFT;
	}

	__hrtimer_init(&sl->timer, clock_id, mode);
	sl->timer.function = hrtimer_wakeup;
	sl->task = task;
}

extern "C" void hrtimer_init_sleeper(struct hrtimer_sleeper *sl, clockid_t clock_id, enum hrtimer_mode mode,
				     struct task_struct *task)
{
	__hrtimer_init_sleeper(sl, clock_id, mode, task);
}

/* Starts the timer from its stored expiry: the soft one, and the slack up
 * to the hard one. */
static inline void hrtimer_start_expires(struct hrtimer *timer, enum hrtimer_mode mode)
{
	ktime_t soft = hrtimer_get_softexpires(timer);

	hrtimer_start_range_ns(timer, soft, (u64)(hrtimer_get_expires(timer) - soft), mode);
}

extern "C" int schedule_hrtimeout_range_clock(ktime_t *expires, u64 delta, const enum hrtimer_mode mode,
					      clockid_t clock_id)
{
	struct hrtimer_sleeper t;

	/* A zero time-out: nothing to wait for. */
	if (expires && *expires == 0) {
		__set_current_state(TASK_RUNNING);
		return 0;
	}

	/* No time-out: sleep until woken. */
	if (!expires) {
		schedule();
		return -EINTR;
	}

	hrtimer_init_sleeper(&t, clock_id, mode, current);
	hrtimer_set_expires_range_ns(&t.timer, *expires, delta);
	hrtimer_start_expires(&t.timer, mode);

	if (likely(t.task))
		schedule();

	hrtimer_cancel(&t.timer);
	__set_current_state(TASK_RUNNING);

	return !t.task ? 0 : -EINTR;
}

extern "C" int schedule_hrtimeout_range(ktime_t *expires, u64 delta, const enum hrtimer_mode mode)
{
	return schedule_hrtimeout_range_clock(expires, delta, mode, CLOCK_MONOTONIC);
}

extern "C" int schedule_hrtimeout(ktime_t *expires, const enum hrtimer_mode mode)
{
	return schedule_hrtimeout_range(expires, 0, mode);
}

/* One millisecond's sleep instead of a busy retry loop.  The task keeps
 * its state across the sleep (it may be waiting on something else), is
 * not frozen meanwhile, and counts as sleeping on a lock. */
extern "C" void cpu_chill(void)
{
	unsigned int freeze_flag = current->flags & PF_NOFREEZE;
	ktime_t chill_time = NSEC_PER_MSEC;
	unsigned long flags;

	raw_spin_lock_irqsave(&current->pi_lock, flags);
	current->saved_state = current->state;
	WRITE_ONCE(current->state, TASK_UNINTERRUPTIBLE);
	raw_spin_unlock_irqrestore(&current->pi_lock, flags);

	current->flags |= PF_NOFREEZE;
	current->sleeping_lock++;
	schedule_hrtimeout(&chill_time, HRTIMER_MODE_REL_HARD);
	current->sleeping_lock--;
	if (!freeze_flag)
		current->flags &= ~PF_NOFREEZE;

	raw_spin_lock_irqsave(&current->pi_lock, flags);
	WRITE_ONCE(current->state, current->saved_state);
	current->saved_state = TASK_RUNNING;
	raw_spin_unlock_irqrestore(&current->pi_lock, flags);
}

/* For tests: this processor's base. */
struct hrtimer_cpu_base *hrtimer_this_cpu_base(void)
{
	return this_cpu_ptr(&hrtimer_bases);
}
