/* The timer wheel: coarse timers in jiffies, and the sleeps built on it.
 *
 * Every processor has two bases (timer_bases[]): the standard one and the
 * deferrable one, whose timers never wake an idle processor.  A base is a
 * wheel of 9 levels of 64 slots, each level 8 times coarser than the one
 * below.  A timer goes once into the slot of the first granule boundary
 * after its expiry at the level its distance chooses and is never
 * cascaded: the farther away, the later (never earlier) it may run.
 *
 * Locking: a base's lock (raw, interrupts off) guards its slots, bitmap,
 * clk, next_expiry, is_idle, must_forward_clk and running_timer.  A
 * timer's flags name its base; moving a timer sets TIMER_F_MOVING under
 * the old base's lock and rewrites the base bits under the new one, so
 * lock_timer_base re-checks the flags after locking.  Two base locks are
 * held together only by hot-plug migration (this processor's first).
 *
 * Expiry runs in the timer soft interrupt's thread ("ktimersoftd/%u").
 * It holds the base's expiry_lock (a sleeping lock) across all callbacks
 * of a pass; del_timer_sync waits for a running callback by sleeping on
 * that lock, which boosts the pass, instead of spinning. */

#include "timer_internal.h"

#include <tarel/bottom_half.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/delay.h>
#include <tarel/errno.h>
#include <tarel/hrtimer.h>
#include <tarel/interrupt.h>
#include <tarel/irq_work.h>
#include <tarel/jiffies.h>
#include <tarel/jump_label.h>
#include <tarel/kernel_stat.h>
#include <tarel/mutex.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/smp.h>
#include <tarel/start_kernel.h>
#include <tarel/sysctl.h>
#include <tarel/timekeeping.h>

#include "tick-sched.h"

DEFINE_PER_CPU(struct timer_base, timer_bases[NR_BASES]);

/* Timers migrate towards busy processors, and queueing one kicks an idle
 * processor, only once tickless idle is active somewhere. */
static DEFINE_STATIC_KEY_FALSE(timers_nohz_active);
static DEFINE_STATIC_KEY_FALSE(timers_migration_enabled);
static DEFINE_MUTEX(timer_keys_mutex);

extern "C" {
int sysctl_timer_migration = 1;
}

static bool is_timers_nohz_active(void)
{
	return static_branch_unlikely(&timers_nohz_active);
}

extern "C" void timers_update_migration(void)
{
	if (sysctl_timer_migration && READ_ONCE(tick_nohz_active))
		static_branch_enable(&timers_migration_enabled);
	else
		static_branch_disable(&timers_migration_enabled);
}

/* Temporary: the update belongs in the simple-work thread, which runs
 * timer_update_keys under timer_keys_mutex; that thread comes with its own
 * issue.  The tick calls this with interrupts off, where neither the mutex
 * nor static_key_enable may be used, so until then the two keys' counts
 * are written directly. */
extern "C" void timers_update_nohz(void)
{
	bool migrate = sysctl_timer_migration && READ_ONCE(tick_nohz_active);

	atomic_set(&timers_migration_enabled.key.enabled, migrate ? 1 : 0);
	atomic_set(&timers_nohz_active.key.enabled, 1);
}

/* The "timer_migration" setting (0 or 1).  May sleep. */
extern "C" int timer_migration_handler(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
				       loff_t *ppos)
{
	mutex_guard g(&timer_keys_mutex);
	int ret = proc_dointvec_minmax(table, write, buffer, lenp, ppos);

	if (!ret && write)
		timers_update_migration();
	return ret;
}

/* ---- Slots ---- */

static inline unsigned int timer_get_idx(const struct timer_list *timer)
{
	return (timer->flags & TIMER_F_SLOT) >> TIMER_F_SLOT_SHIFT;
}

static inline void timer_set_idx(struct timer_list *timer, unsigned int idx)
{
	timer->flags = (timer->flags & ~TIMER_F_SLOT) | (idx << TIMER_F_SLOT_SHIFT);
}

/* The slot processed at the first multiple of the level's granularity
 * strictly after expires: rounding up by a whole granule keeps a timer
 * from running early. */
static inline unsigned int calc_index(unsigned long expires, unsigned int lvl)
{
	expires = (expires + LVL_GRAN(lvl)) >> LVL_SHIFT(lvl);
	return LVL_OFFS(lvl) + (unsigned int)(expires & LVL_MASK);
}

unsigned int calc_wheel_index(unsigned long expires, unsigned long clk)
{
	unsigned long delta = expires - clk;

	for (unsigned int lvl = 0; lvl < LVL_DEPTH - 1; lvl++)
		if (delta < LVL_START(lvl + 1))
			return calc_index(expires, lvl);

	/* Overdue: the level-0 slot that the next pass handles. */
	if ((long)delta < 0)
		return (unsigned int)(clk & LVL_MASK);

	if (delta >= WHEEL_TIMEOUT_CUTOFF)
		expires = clk + WHEEL_TIMEOUT_MAX;
	return calc_index(expires, LVL_DEPTH - 1);
}

/* ---- Queueing ---- */

/* The base of the kind tflags name on cpu. */
static inline struct timer_base *get_timer_cpu_base(u32 tflags, unsigned int cpu)
{
	struct timer_base *base = per_cpu_ptr(&timer_bases[BASE_STD], cpu);

	return (tflags & TIMER_F_DEFER) ? base + 1 : base;
}

static inline struct timer_base *get_timer_this_cpu_base(u32 tflags)
{
	return get_timer_cpu_base(tflags, smp_processor_id());
}

static inline struct timer_base *get_timer_base(u32 tflags)
{
	return get_timer_cpu_base(tflags, tflags & TIMER_F_CPU);
}

/* Where a timer being armed goes: this processor, or with migration the
 * busy one the scheduler names, unless the timer is pinned. */
static inline struct timer_base *get_target_base(struct timer_base *base, u32 tflags)
{
	if (static_branch_unlikely(&timers_migration_enabled) && !(tflags & TIMER_F_PIN))
		return get_timer_cpu_base(tflags, (unsigned int)get_nohz_timer_target());
	return get_timer_this_cpu_base(tflags);
}

/* At the head of slot idx: the slot's newest timer runs first. */
static void enqueue_timer(struct timer_base *base, struct timer_list *timer, unsigned int idx)
{
	hlist_add_head(&timer->entry, base->vectors + idx);
	__set_bit(idx, base->pending_map);
	timer_set_idx(timer, idx);
}

static void __internal_add_timer(struct timer_base *base, struct timer_list *timer)
{
	enqueue_timer(base, timer, calc_wheel_index(timer->expires, base->clk));
}

/* A processor sleeping beyond its next tick re-evaluates its next event
 * when a timer due before it is queued on its standard base. */
static void trigger_dyntick_cpu(struct timer_base *base, struct timer_list *timer)
{
	if (!is_timers_nohz_active())
		return;
	if (timer->flags & TIMER_F_DEFER)
		return;
	if (!base->is_idle || !time_before(timer->expires, base->next_expiry))
		return;
	/* The base clock never moves backwards. */
	base->next_expiry = time_before(timer->expires, base->clk) ? base->clk : timer->expires;
	wake_up_nohz_cpu((int)base->cpu);
}

static void internal_add_timer(struct timer_base *base, struct timer_list *timer)
{
	__internal_add_timer(base, timer);
	trigger_dyntick_cpu(base, timer);
}

/* A base whose processor idled may stand far behind jiffies; bring its
 * clock forward before queueing, or a new timer would land in a slot too
 * coarse for its real distance.  Base lock held. */
static void forward_timer_base(struct timer_base *base)
{
	unsigned long jnow;

	if (likely(!base->must_forward_clk))
		return;
	base->must_forward_clk = base->is_idle;

	jnow = READ_ONCE(jiffies);
	if ((long)(jnow - base->clk) < 2)
		return;

	if (time_after(base->next_expiry, jnow)) {
		base->clk = jnow;
	} else {
		if (WARN_ON_ONCE(time_before(base->next_expiry, base->clk)))
			return;
		base->clk = base->next_expiry;
	}
}

/* Takes the timer off its slot; it stays marked pending unless
 * clear_pending. */
static inline void detach_timer(struct timer_list *timer, bool clear_pending)
{
	struct hlist_node *entry = &timer->entry;

	__hlist_del(entry);
	if (clear_pending)
		entry->pprev = nullptr;
	entry->next = (struct hlist_node *)LIST_POISON2;
}

static int detach_if_pending(struct timer_list *timer, struct timer_base *base, bool clear_pending)
{
	unsigned int idx = timer_get_idx(timer);

	if (!timer_pending(timer))
		return 0;
	if (hlist_is_singular_node(&timer->entry, base->vectors + idx))
		__clear_bit(idx, base->pending_map);
	detach_timer(timer, clear_pending);
	return 1;
}

/* Locks the base that owns timer, waiting while the timer moves. */
static struct timer_base *lock_timer_base(struct timer_list *timer, unsigned long *flags)
{
	for (;;) {
		u32 tf = READ_ONCE(timer->flags);

		if (!(tf & TIMER_F_MOVING)) {
			struct timer_base *base = get_timer_base(tf);

			raw_spin_lock_irqsave(&base->lock, *flags);
			if (READ_ONCE(timer->flags) == tf)
				return base;
			raw_spin_unlock_irqrestore(&base->lock, *flags);
		}
		cpu_relax();
	}
}

enum mod_timer_option : unsigned int {
	MOD_TIMER_PENDING_ONLY = 0x01,
	MOD_TIMER_REDUCE = 0x02,
};

static int __mod_timer(struct timer_list *timer, unsigned long expires, unsigned int options)
{
	struct timer_base *base, *new_base;
	unsigned int idx = UINT_MAX;
	unsigned long clk = 0, flags;
	int ret = 0;

	BUG_ON(!timer->function);

	if (timer_pending(timer)) {
		long diff = (long)(timer->expires - expires);

		/* Re-arming to the same expiry: not even the lock. */
		if (!diff)
			return 1;
		if ((options & MOD_TIMER_REDUCE) && diff <= 0)
			return 1;

		base = lock_timer_base(timer, &flags);
		forward_timer_base(base);

		if (timer_pending(timer) && (options & MOD_TIMER_REDUCE) &&
		    time_before_eq(timer->expires, expires)) {
			ret = 1;
			goto out_unlock;
		}

		clk = base->clk;
		idx = calc_wheel_index(expires, clk);

		/* Same slot: only the expiry changes. */
		if (idx == timer_get_idx(timer)) {
			if (!(options & MOD_TIMER_REDUCE) || time_after(timer->expires, expires))
				timer->expires = expires;
			ret = 1;
			goto out_unlock;
		}
	} else {
		base = lock_timer_base(timer, &flags);
		forward_timer_base(base);
	}

	ret = detach_if_pending(timer, base, false);
	if (!ret && (options & MOD_TIMER_PENDING_ONLY))
		goto out_unlock;

	new_base = get_target_base(base, timer->flags);
	if (base != new_base) {
		/* A running callback stays visible to del_timer_sync on the
		 * base it runs from: a timer re-armed by its own callback does
		 * not move. */
		if (likely(base->running_timer != timer)) {
			timer->flags |= TIMER_F_MOVING;
			raw_spin_unlock(&base->lock);
			base = new_base;
			raw_spin_lock(&base->lock);
			WRITE_ONCE(timer->flags, (timer->flags & ~TIMER_F_BASE) | base->cpu);
			forward_timer_base(base);
		}
	}

	timer->expires = expires;
	if (idx != UINT_MAX && clk == base->clk) {
		enqueue_timer(base, timer, idx);
		trigger_dyntick_cpu(base, timer);
	} else {
		internal_add_timer(base, timer);
	}

out_unlock:
	raw_spin_unlock_irqrestore(&base->lock, flags);
	return ret;
}

extern "C" {

void init_timer_key(struct timer_list *timer, void (*func)(struct timer_list *), unsigned int flags,
		    const char *name, struct lock_class_key *key)
{
	timer->entry.pprev = nullptr;
	timer->entry.next = nullptr;
	timer->function = func;
	timer->flags = flags | (u32)raw_smp_processor_id();
}

int mod_timer_pending(struct timer_list *timer, unsigned long expires)
{
	return __mod_timer(timer, expires, MOD_TIMER_PENDING_ONLY);
}

int mod_timer(struct timer_list *timer, unsigned long expires)
{
	return __mod_timer(timer, expires, 0);
}

int timer_reduce(struct timer_list *timer, unsigned long expires)
{
	return __mod_timer(timer, expires, MOD_TIMER_REDUCE);
}

void add_timer(struct timer_list *timer)
{
	BUG_ON(timer_pending(timer));
	mod_timer(timer, timer->expires);
}

void add_timer_on(struct timer_list *timer, int cpu)
{
	struct timer_base *new_base, *base;
	unsigned long flags;

	BUG_ON(timer_pending(timer) || !timer->function);

	new_base = get_timer_cpu_base(timer->flags, (unsigned int)cpu);

	/* Not pending, so no callback of it runs from the old base that
	 * del_timer_sync would need to see there. */
	base = lock_timer_base(timer, &flags);
	if (base != new_base) {
		timer->flags |= TIMER_F_MOVING;
		raw_spin_unlock(&base->lock);
		base = new_base;
		raw_spin_lock(&base->lock);
		WRITE_ONCE(timer->flags, (timer->flags & ~TIMER_F_BASE) | (u32)cpu);
	}
	forward_timer_base(base);
	internal_add_timer(base, timer);
	raw_spin_unlock_irqrestore(&base->lock, flags);
}

int del_timer(struct timer_list *timer)
{
	struct timer_base *base;
	unsigned long flags;
	int ret = 0;

	if (timer_pending(timer)) {
		base = lock_timer_base(timer, &flags);
		ret = detach_if_pending(timer, base, true);
		raw_spin_unlock_irqrestore(&base->lock, flags);
	}
	return ret;
}

int try_to_del_timer_sync(struct timer_list *timer)
{
	struct timer_base *base;
	unsigned long flags;
	int ret = -1;

	base = lock_timer_base(timer, &flags);
	if (base->running_timer != timer)
		ret = detach_if_pending(timer, base, true);
	raw_spin_unlock_irqrestore(&base->lock, flags);
	return ret;
}

} /* extern "C" */

/* Sleeps until the expiry pass that runs timer's callback lets go of its
 * base.  Irq-safe timers run with interrupts off and are waited for by
 * spinning; a moving timer is looked up again. */
static void del_timer_wait_running(struct timer_list *timer)
{
	u32 tf = READ_ONCE(timer->flags);

	if (tf & (TIMER_F_MOVING | TIMER_F_HARDIRQ))
		return;

	struct timer_base *base = get_timer_base(tf);

	atomic_inc(&base->timer_waiters);
	local_bh_disable();
	spin_lock(&base->expiry_lock);
	atomic_dec(&base->timer_waiters);
	spin_unlock(&base->expiry_lock);
	local_bh_enable();
}

extern "C" int del_timer_sync(struct timer_list *timer)
{
	WARN_ON(in_irq() && !(timer->flags & TIMER_F_HARDIRQ));

	for (;;) {
		int ret = try_to_del_timer_sync(timer);

		if (ret >= 0)
			return ret;
		del_timer_wait_running(timer);
		cpu_relax();
	}
}

/* ---- Expiry ---- */

static void call_timer_fn(struct timer_list *timer, void (*fn)(struct timer_list *))
{
	int count = preempt_count();

	fn(timer);

	/* A callback that leaves a lock or a preemption level behind would
	 * poison everything the thread runs next. */
	if (count != preempt_count()) {
		WARN_ONCE(1, "timer: %pF preempt leak: %08x -> %08x\n", fn, count, preempt_count());
		preempt_count_set(count);
	}
}

/* Runs the timers of one collected slot, newest first.  Base lock held
 * with interrupts off; dropped around each callback. */
static void expire_timers(struct timer_base *base, struct hlist_head *head)
{
	while (!hlist_empty(head)) {
		struct timer_list *timer = hlist_entry(head->first, struct timer_list, entry);
		void (*fn)(struct timer_list *);

		base->running_timer = timer;
		detach_timer(timer, true);
		fn = timer->function;

		if (timer->flags & TIMER_F_HARDIRQ) {
			raw_spin_unlock(&base->lock);
			call_timer_fn(timer, fn);
			raw_spin_lock(&base->lock);
			base->running_timer = nullptr;
		} else {
			raw_spin_unlock_irq(&base->lock);
			call_timer_fn(timer, fn);
			raw_spin_lock_irq(&base->lock);
			base->running_timer = nullptr;
			/* Let a waiting del_timer_sync through between two
			 * callbacks. */
			if (atomic_read(&base->timer_waiters)) {
				raw_spin_unlock_irq(&base->lock);
				spin_unlock(&base->expiry_lock);
				spin_lock(&base->expiry_lock);
				raw_spin_lock_irq(&base->lock);
			}
		}
	}
}

/* Moves the slots due at clk, level by level, onto heads; a level is
 * looked at only when clk is on its granule boundary.  Returns how many
 * lists it collected. */
static int __collect_expired_timers(struct timer_base *base, struct hlist_head *heads)
{
	unsigned long clk = base->clk;
	int levels = 0;

	for (unsigned int i = 0; i < LVL_DEPTH; i++) {
		unsigned int idx = LVL_OFFS(i) + (unsigned int)(clk & LVL_MASK);

		if (__test_and_clear_bit(idx, base->pending_map)) {
			hlist_move_list(base->vectors + idx, heads++);
			levels++;
		}
		if (clk & LVL_CLK_MASK)
			break;
		clk >>= LVL_CLK_SHIFT;
	}
	return levels;
}

/* The first set bit of level offset's 64 at or after position clk,
 * wrapping: its distance from clk, or -1 for an empty level. */
static int next_pending_bucket(struct timer_base *base, unsigned int offset, unsigned int clk)
{
	unsigned int start = offset + clk, end = offset + LVL_SIZE;
	unsigned int pos;

	pos = (unsigned int)find_next_bit(base->pending_map, end, start);
	if (pos < end)
		return (int)(pos - start);
	pos = (unsigned int)find_next_bit(base->pending_map, start, offset);
	return pos < start ? (int)(pos + LVL_SIZE - start) : -1;
}

unsigned long __next_timer_interrupt(struct timer_base *base)
{
	unsigned long clk, next;

	next = base->clk + NEXT_TIMER_MAX_DELTA;
	clk = base->clk;
	for (unsigned int lvl = 0; lvl < LVL_DEPTH; lvl++) {
		int pos = next_pending_bucket(base, LVL_OFFS(lvl), (unsigned int)(clk & LVL_MASK));

		if (pos >= 0) {
			unsigned long tmp = (clk + (unsigned long)pos) << LVL_SHIFT(lvl);

			if (time_before(tmp, next))
				next = tmp;
		}
		/* The next level's position: the one its next expiry
		 * processes, rounded up when clk is inside a granule. */
		unsigned long adj = (clk & LVL_CLK_MASK) ? 1 : 0;

		clk >>= LVL_CLK_SHIFT;
		clk += adj;
	}
	return next;
}

/* After a long idle period the clock jumps to the next pending expiry
 * instead of stepping every jiffy. */
static int collect_expired_timers(struct timer_base *base, struct hlist_head *heads)
{
	unsigned long now = READ_ONCE(jiffies);

	if ((long)(now - base->clk) > 2) {
		unsigned long next = __next_timer_interrupt(base);

		if (time_after(next, now)) {
			/* Nothing due: the caller's step makes clk now + 1. */
			base->clk = now;
			return 0;
		}
		base->clk = next;
	}
	return __collect_expired_timers(base, heads);
}

void __run_timers(struct timer_base *base)
{
	struct hlist_head heads[LVL_DEPTH];
	int levels;

	if (!time_after_eq(jiffies, base->clk))
		return;

	spin_lock(&base->expiry_lock);
	raw_spin_lock_irq(&base->lock);
	base->must_forward_clk = false;

	while (time_after_eq(jiffies, base->clk)) {
		levels = collect_expired_timers(base, heads);
		base->clk++;

		/* The coarsest level first. */
		while (levels--)
			expire_timers(base, heads + levels);
	}
	raw_spin_unlock_irq(&base->lock);
	spin_unlock(&base->expiry_lock);
}

void run_timer_softirq(struct softirq_action *h)
{
	irq_work_tick_soft();
	__run_timers(this_cpu_ptr(&timer_bases[BASE_STD]));
	__run_timers(this_cpu_ptr(&timer_bases[BASE_DEF]));
}

extern "C" void init_timers(void)
{
	unsigned int cpu;

	for_each_possible_cpu (cpu) {
		for (unsigned int b = 0; b < NR_BASES; b++) {
			struct timer_base *base = per_cpu_ptr(&timer_bases[b], cpu);

			base->cpu = cpu;
			raw_spin_lock_init(&base->lock);
			spin_lock_init(&base->expiry_lock);
			atomic_set(&base->timer_waiters, 0);
			base->running_timer = nullptr;
			base->clk = jiffies;
		}
	}
	open_softirq(TIMER_SOFTIRQ, run_timer_softirq);
}

/* ---- Tickless idle ---- */

/* The earlier of the wheel's event and the next hrtimer (which answers
 * KTIME_MAX in high-resolution mode, where hrtimers program the device
 * themselves); an hrtimer event is rounded up to a whole tick. */
static u64 cmp_next_hrtimer_event(u64 basem, u64 expires)
{
	u64 nextevt = hrtimer_get_next_event();

	if (expires <= nextevt)
		return expires;
	if (nextevt <= basem)
		return basem;
	return DIV_ROUND_UP(nextevt, TICK_NSEC) * TICK_NSEC;
}

/* Interrupts off, on the processor going idle. */
extern "C" u64 get_next_timer_interrupt(unsigned long basej, u64 basem)
{
	struct timer_base *base = this_cpu_ptr(&timer_bases[BASE_STD]);
	u64 expires = KTIME_MAX;
	unsigned long nextevt;
	bool is_max_delta;

	/* Its timers are about to be migrated. */
	if (!cpu_online(smp_processor_id()))
		return expires;

	raw_spin_lock(&base->lock);
	nextevt = __next_timer_interrupt(base);
	is_max_delta = nextevt == base->clk + NEXT_TIMER_MAX_DELTA;
	base->next_expiry = nextevt;

	/* Bring the clock forward while the processor was busy without
	 * running the pass, so that new timers land in fine slots. */
	if (time_after(basej, base->clk)) {
		if (time_after(nextevt, basej))
			base->clk = basej;
		else if (time_after(nextevt, base->clk))
			base->clk = nextevt;
	}

	if (time_before_eq(nextevt, basej)) {
		expires = basem;
		base->is_idle = false;
	} else {
		if (!is_max_delta)
			expires = basem + (u64)(nextevt - basej) * TICK_NSEC;
		/* Sleeping beyond the next tick: queueing a timer must
		 * forward the clock and may have to kick this processor. */
		if (expires - basem > TICK_NSEC) {
			base->must_forward_clk = true;
			base->is_idle = true;
		}
	}
	raw_spin_unlock(&base->lock);

	return cmp_next_hrtimer_event(basem, expires);
}

extern "C" void timer_clear_idle(void)
{
	struct timer_base *base = this_cpu_ptr(&timer_bases[BASE_STD]);

	/* Only this processor writes it outside the lock; a stale true
	 * costs a needless kick at most. */
	WRITE_ONCE(base->is_idle, false);
}

/* ---- The tick ---- */

/* The tick's soft half: high-resolution timers in low-resolution mode,
 * then the timer soft interrupt when either base has a jiffy to process. */
extern "C" void run_local_timers(void)
{
	struct timer_base *base = this_cpu_ptr(&timer_bases[BASE_STD]);

	hrtimer_run_queues();
	if (time_before(jiffies, base[BASE_STD].clk) && time_before(jiffies, base[BASE_DEF].clk))
		return;
	raise_softirq(TIMER_SOFTIRQ);
}

/* Per-tick work on every processor, from the tick's hard-interrupt handler. */
extern "C" void update_process_times(int user_tick)
{
	struct task_struct *p = current;

	account_process_tick(p, user_tick);
	run_local_timers();
	rcu_check_callbacks(user_tick);
	if (in_irq())
		irq_work_tick();
	scheduler_tick();
	run_posix_cpu_timers(p);
}

/* ---- Processor hot-plug ---- */

extern "C" int timers_prepare_cpu(unsigned int cpu)
{
	for (unsigned int b = 0; b < NR_BASES; b++) {
		struct timer_base *base = per_cpu_ptr(&timer_bases[b], cpu);

		base->clk = jiffies;
		base->next_expiry = base->clk + NEXT_TIMER_MAX_DELTA;
		base->is_idle = false;
		base->must_forward_clk = true;
	}
	return 0;
}

static void migrate_timer_list(struct timer_base *new_base, struct hlist_head *head)
{
	while (!hlist_empty(head)) {
		struct timer_list *timer = hlist_entry(head->first, struct timer_list, entry);

		detach_timer(timer, false);
		timer->flags = (timer->flags & ~TIMER_F_BASE) | new_base->cpu;
		__internal_add_timer(new_base, timer);
	}
}

/* On a live processor after cpu went down: its timers join this
 * processor's bases. */
extern "C" int timers_dead_cpu(unsigned int cpu)
{
	BUG_ON(cpu_online(cpu));

	for (unsigned int b = 0; b < NR_BASES; b++) {
		struct timer_base *old_base = per_cpu_ptr(&timer_bases[b], cpu);
		struct timer_base *new_base;

		preempt_disable();
		new_base = this_cpu_ptr(&timer_bases[b]);
		raw_spin_lock_irq(&new_base->lock);
		raw_spin_lock(&old_base->lock);

		/* The timers are queued against this base's clock. */
		forward_timer_base(new_base);

		BUG_ON(old_base->running_timer);

		for (unsigned int i = 0; i < WHEEL_SIZE; i++)
			migrate_timer_list(new_base, old_base->vectors + i);

		raw_spin_unlock(&old_base->lock);
		raw_spin_unlock_irq(&new_base->lock);
		preempt_enable();
	}
	return 0;
}

/* ---- Timed sleeps ---- */

static void process_timeout(struct timer_list *t)
{
	struct process_timer *timeout = container_of(t, struct process_timer, timer);

	wake_up_process(timeout->task);
}

/* The caller has set the task state, so a wake-up between arming and
 * schedule() is not lost.  May sleep. */
extern "C" long schedule_timeout(long timeout)
{
	struct process_timer timer;
	unsigned long expire;

	if (timeout == MAX_SCHEDULE_TIMEOUT) {
		schedule();
		return timeout;
	}
	if (timeout < 0) {
		printk(KERN_ERR "schedule_timeout: wrong timeout value %lx\n", (unsigned long)timeout);
		dump_stack();
		__set_current_state(TASK_RUNNING);
		return 0;
	}
	expire = (unsigned long)timeout + jiffies;
	timer.task = current;
	timer_setup(&timer.timer, process_timeout, 0);
	__mod_timer(&timer.timer, expire, 0);
	schedule();
	/* The timer lives on this stack: it must not run any more. */
	del_timer_sync(&timer.timer);

	timeout = (long)(expire - jiffies);
	return timeout < 0 ? 0 : timeout;
}

extern "C" {

long schedule_timeout_interruptible(long timeout)
{
	__set_current_state(TASK_INTERRUPTIBLE);
	return schedule_timeout(timeout);
}

long schedule_timeout_killable(long timeout)
{
	__set_current_state(TASK_KILLABLE);
	return schedule_timeout(timeout);
}

long schedule_timeout_uninterruptible(long timeout)
{
	__set_current_state(TASK_UNINTERRUPTIBLE);
	return schedule_timeout(timeout);
}

/* Not counted in the load average. */
long schedule_timeout_idle(long timeout)
{
	__set_current_state(TASK_IDLE);
	return schedule_timeout(timeout);
}

/* One jiffy more than the milliseconds need: the current jiffy is partly
 * over already. */
void msleep(unsigned int msecs)
{
	unsigned long timeout = msecs_to_jiffies(msecs) + 1;

	while (timeout)
		timeout = (unsigned long)schedule_timeout_uninterruptible((long)timeout);
}

unsigned long msleep_interruptible(unsigned int msecs)
{
	unsigned long timeout = msecs_to_jiffies(msecs) + 1;

	while (timeout && !signal_pending(current))
		timeout = (unsigned long)schedule_timeout_interruptible((long)timeout);
	return jiffies_to_msecs(timeout);
}

void usleep_range(unsigned long min, unsigned long max)
{
	ktime_t exp = ktime_get() + (ktime_t)(min * NSEC_PER_USEC);
	u64 delta = (u64)(max - min) * NSEC_PER_USEC;

	for (;;) {
		__set_current_state(TASK_UNINTERRUPTIBLE);
		/* 0: the time has passed; anything else was a wake-up. */
		if (!schedule_hrtimeout_range(&exp, delta, HRTIMER_MODE_ABS))
			break;
	}
}

} /* extern "C" */

/* ---- Rounding onto whole seconds ---- */

/* Each processor's timers are skewed by 3 jiffies so that they do not all
 * fire in the same tick; a target just past a second (less than a quarter
 * second) rounds down unless force_up, the rest up.  A result no longer
 * in the future gives the value back unchanged. */
static unsigned long round_jiffies_common(unsigned long j, int cpu, bool force_up)
{
	unsigned long original = j;
	unsigned long rem;

	j += (unsigned long)cpu * 3;
	rem = j % HZ;
	if (rem < HZ / 4 && !force_up)
		j = j - rem;
	else
		j = j - rem + HZ;
	j -= (unsigned long)cpu * 3;

	return time_after(j, jiffies) ? j : original;
}

extern "C" {

unsigned long __round_jiffies(unsigned long j, int cpu)
{
	return round_jiffies_common(j, cpu, false);
}

unsigned long __round_jiffies_relative(unsigned long j, int cpu)
{
	unsigned long j0 = jiffies;

	return round_jiffies_common(j + j0, cpu, false) - j0;
}

unsigned long round_jiffies(unsigned long j)
{
	return round_jiffies_common(j, raw_smp_processor_id(), false);
}

unsigned long round_jiffies_relative(unsigned long j)
{
	return __round_jiffies_relative(j, raw_smp_processor_id());
}

unsigned long __round_jiffies_up(unsigned long j, int cpu)
{
	return round_jiffies_common(j, cpu, true);
}

unsigned long __round_jiffies_up_relative(unsigned long j, int cpu)
{
	unsigned long j0 = jiffies;

	return round_jiffies_common(j + j0, cpu, true) - j0;
}

unsigned long round_jiffies_up(unsigned long j)
{
	return round_jiffies_common(j, raw_smp_processor_id(), true);
}

unsigned long round_jiffies_up_relative(unsigned long j)
{
	return __round_jiffies_up_relative(j, raw_smp_processor_id());
}

} /* extern "C" */
