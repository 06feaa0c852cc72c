/* In-kernel suite of the locks, on the boot task alone: the reader
 * counts of the reader-writer kinds, every try-lock free and held with
 * the owner word it leaves and the task counters it must leave alone, the
 * wound/wait context check, and the counting semaphore.  Contention and
 * sleeping come with kernel threads. */
#include <tarel/atomic.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/irqflags.h>
#include <tarel/err.h>
#include <tarel/jiffies.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/timekeeping.h>
#include <tarel/mutex.h>
#include <tarel/percpu-rwsem.h>
#include <tarel/preempt.h>
#include <tarel/rtmutex.h>
#include <tarel/rwlock.h>
#include <tarel/rwsem.h>
#include <tarel/sched.h>
#include <tarel/semaphore.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>
#include <tarel/ww_mutex.h>

#include "rtmutex_common.h"

/* What a lock operation pairs up and must leave as it found it. */
struct task_counters {
	int sleeping_lock;
	int migration_disabled;
	int rcu_nesting;
	int softirq_nestcnt;
	int preempt;
	unsigned long irqs_on;

	static task_counters now()
	{
		return { current->sleeping_lock, current->migrate_disable,
			 current->rcu_read_lock_nesting, current->softirq_nestcnt, preempt_count(),
			 (unsigned long)!irqs_disabled() };
	}
	bool operator==(const task_counters &o) const
	{
		return sleeping_lock == o.sleeping_lock && migration_disabled == o.migration_disabled &&
		       rcu_nesting == o.rcu_nesting && softirq_nestcnt == o.softirq_nestcnt &&
		       preempt == o.preempt && irqs_on == o.irqs_on;
	}
};

static u32 readers(atomic_t *r)
{
	return (u32)atomic_read(r);
}

static void rwlock_reader_counts(struct ktest_case *tc)
{
	DEFINE_RWLOCK(lock);

	KTEST_EXPECT_EQ(tc, readers(&lock.readers), 0x80000000u);
	read_lock(&lock);
	KTEST_EXPECT_EQ(tc, readers(&lock.readers), 0x80000001u);
	KTEST_EXPECT_EQ(tc, write_trylock(&lock), 0);
	KTEST_EXPECT_EQ(tc, readers(&lock.readers), 0x80000001u);
	KTEST_EXPECT(tc, !rt_write_can_lock(&lock));
	read_unlock(&lock);
	write_lock(&lock);
	KTEST_EXPECT_EQ(tc, readers(&lock.readers), 0x40000000u);
	KTEST_EXPECT(tc, !rt_read_can_lock(&lock));
	write_unlock(&lock);
	KTEST_EXPECT_EQ(tc, readers(&lock.readers), 0x80000000u);
	KTEST_EXPECT(tc, rt_write_can_lock(&lock));
	KTEST_EXPECT(tc, !rt_mutex_is_locked(&lock.rtmutex));
}

static void rwsem_reader_counts(struct ktest_case *tc)
{
	DECLARE_RWSEM(sem);

	KTEST_EXPECT_EQ(tc, readers(&sem.readers), 0x80000000u);
	down_read(&sem);
	KTEST_EXPECT_EQ(tc, readers(&sem.readers), 0x80000001u);
	KTEST_EXPECT_EQ(tc, down_write_trylock(&sem), 0);
	KTEST_EXPECT_EQ(tc, readers(&sem.readers), 0x80000001u);
	up_read(&sem);
	down_write(&sem);
	KTEST_EXPECT_EQ(tc, readers(&sem.readers), 0x40000000u);
	KTEST_EXPECT_EQ(tc, down_read_trylock(&sem), 0);
	downgrade_write(&sem);
	KTEST_EXPECT_EQ(tc, readers(&sem.readers), 0x80000001u);
	KTEST_EXPECT(tc, !rt_mutex_is_locked(&sem.rtmutex));
	up_read(&sem);
	KTEST_EXPECT_EQ(tc, readers(&sem.readers), 0x80000000u);
	KTEST_EXPECT_EQ(tc, down_write_killable(&sem), 0);
	up_write(&sem);
	KTEST_EXPECT_EQ(tc, readers(&sem.readers), 0x80000000u);
}

/* One try-lock kind: take it free, fail it held (by this task), release.
 * The counters are the same before the free try-lock and after its
 * release, and untouched by the failed one. */
struct trylock_kind {
	const char *name;
	int (*trylock)(void *lock);
	void (*unlock)(void *lock);
	struct rt_mutex *(*rtmutex)(void *lock); /* NULL for locks without one */
};

static int t_raw(void *l)
{
	return raw_spin_trylock((raw_spinlock_t *)l);
}
static void u_raw(void *l)
{
	raw_spin_unlock((raw_spinlock_t *)l);
}
static int t_raw_bh(void *l)
{
	return raw_spin_trylock_bh((raw_spinlock_t *)l);
}
static void u_raw_bh(void *l)
{
	raw_spin_unlock_bh((raw_spinlock_t *)l);
}
static int t_spin(void *l)
{
	return spin_trylock((spinlock_t *)l);
}
static void u_spin(void *l)
{
	spin_unlock((spinlock_t *)l);
}
static int t_spin_bh(void *l)
{
	return spin_trylock_bh((spinlock_t *)l);
}
static void u_spin_bh(void *l)
{
	spin_unlock_bh((spinlock_t *)l);
}
static int t_spin_irqsave(void *l)
{
	unsigned long flags = 0x55;
	int ret = spin_trylock_irqsave((spinlock_t *)l, flags);

	/* Interrupts stay enabled and the flags say so. */
	return flags == 0 ? ret : -1;
}
static struct rt_mutex *rt_spin(void *l)
{
	return &((spinlock_t *)l)->lock;
}
static int t_mutex(void *l)
{
	return mutex_trylock((struct mutex *)l);
}
static void u_mutex(void *l)
{
	mutex_unlock((struct mutex *)l);
}
static struct rt_mutex *rt_mut(void *l)
{
	return &((struct mutex *)l)->lock;
}
static int t_rtmutex(void *l)
{
	return rt_mutex_trylock((struct rt_mutex *)l);
}
static void u_rtmutex(void *l)
{
	rt_mutex_unlock((struct rt_mutex *)l);
}
static struct rt_mutex *rt_rt(void *l)
{
	return (struct rt_mutex *)l;
}
static int t_write(void *l)
{
	return write_trylock((rwlock_t *)l);
}
static void u_write(void *l)
{
	write_unlock((rwlock_t *)l);
}
static struct rt_mutex *rt_rwlock(void *l)
{
	return &((rwlock_t *)l)->rtmutex;
}
static int t_sem_write(void *l)
{
	return down_write_trylock((struct rw_semaphore *)l);
}
static void u_sem_write(void *l)
{
	up_write((struct rw_semaphore *)l);
}
static struct rt_mutex *rt_rwsem(void *l)
{
	return &((struct rw_semaphore *)l)->rtmutex;
}

static void trylocks_free_and_held(struct ktest_case *tc)
{
	const struct trylock_kind kinds[] = {
		{ "raw_spin_trylock", t_raw, u_raw, NULL },
		{ "raw_spin_trylock_bh", t_raw_bh, u_raw_bh, NULL },
		{ "spin_trylock", t_spin, u_spin, rt_spin },
		{ "spin_trylock_bh", t_spin_bh, u_spin_bh, rt_spin },
		{ "spin_trylock_irqsave", t_spin_irqsave, u_spin, rt_spin },
		{ "mutex_trylock", t_mutex, u_mutex, rt_mut },
		{ "rt_mutex_trylock", t_rtmutex, u_rtmutex, rt_rt },
		{ "write_trylock", t_write, u_write, rt_rwlock },
		{ "down_write_trylock", t_sem_write, u_sem_write, rt_rwsem },
	};
	for (const struct trylock_kind &k : kinds) {
		union {
			raw_spinlock_t raw;
			spinlock_t spin;
			struct mutex mutex;
			struct rt_mutex rt;
			rwlock_t rw;
			struct rw_semaphore sem;
		} lock;
		void *l = &lock;
		struct rt_mutex *rt;

		memset(&lock, 0, sizeof(lock));
		raw_spin_lock_init(&lock.raw);
		if (k.rtmutex) {
			/* Every kind's rt_mutex sits where its init puts it. */
			rt = k.rtmutex(l);
			__rt_mutex_init(rt, k.name, NULL);
			if (k.rtmutex == rt_rwlock)
				__rt_rwlock_init(&lock.rw, k.name, NULL);
			if (k.rtmutex == rt_rwsem)
				__rwsem_init(&lock.sem, k.name, NULL);
			/* Free, but marked as looked at: the try-lock takes it and
			 * clears the bit, the tree being empty. */
			WRITE_ONCE(rt->owner, (struct task_struct *)1);
		}

		task_counters before = task_counters::now();
		int got = k.trylock(l);
		if (got != 1) {
			ktest_note(tc, "%s on a free lock: %d", k.name, got);
			KTEST_EXPECT(tc, got == 1);
			continue;
		}
		if (k.rtmutex)
			KTEST_EXPECT_EQ(tc, (unsigned long)READ_ONCE(rt->owner), (unsigned long)current);

		task_counters held = task_counters::now();
		KTEST_EXPECT_EQ(tc, k.trylock(l), 0);
		if (!(task_counters::now() == held))
			ktest_note(tc, "%s: a failed try-lock changed the task's counters", k.name);
		KTEST_EXPECT(tc, task_counters::now() == held);
		if (k.rtmutex)
			KTEST_EXPECT_EQ(tc, (unsigned long)READ_ONCE(rt->owner), (unsigned long)current);

		k.unlock(l);
		if (!(task_counters::now() == before))
			ktest_note(tc, "%s: lock and unlock left the task's counters changed", k.name);
		KTEST_EXPECT(tc, task_counters::now() == before);
		if (k.rtmutex)
			KTEST_EXPECT_EQ(tc, (unsigned long)READ_ONCE(rt->owner), 0ul);
	}
}

/* The _bh raw lock keeps preemption off for the hold as well as the
 * bottom-half section (which only pins the task), and the unlock gives
 * back both. */
static void raw_bh_lock_keeps_preemption_off(struct ktest_case *tc)
{
	DEFINE_RAW_SPINLOCK(lock);
	task_counters before = task_counters::now();

	raw_spin_lock_bh(&lock);
	task_counters held = task_counters::now();
	KTEST_EXPECT_EQ(tc, held.preempt, before.preempt + 1);
	KTEST_EXPECT_EQ(tc, held.softirq_nestcnt, before.softirq_nestcnt + 1);
	KTEST_EXPECT_EQ(tc, held.migration_disabled, before.migration_disabled + 1);
	KTEST_EXPECT(tc, raw_spin_is_locked(&lock));
	raw_spin_unlock_bh(&lock);
	KTEST_EXPECT(tc, task_counters::now() == before);
	KTEST_EXPECT(tc, !raw_spin_is_locked(&lock));
}

/* Readers' try-locks: in while no writer, out while one holds. */
static void reader_trylocks(struct ktest_case *tc)
{
	DEFINE_RWLOCK(lock);
	DECLARE_RWSEM(sem);
	task_counters before = task_counters::now();

	KTEST_EXPECT_EQ(tc, read_trylock(&lock), 1);
	KTEST_EXPECT_EQ(tc, read_trylock(&lock), 1);
	KTEST_EXPECT_EQ(tc, readers(&lock.readers), 0x80000002u);
	read_unlock(&lock);
	read_unlock(&lock);
	write_lock(&lock);
	task_counters held = task_counters::now();
	KTEST_EXPECT_EQ(tc, read_trylock(&lock), 0);
	KTEST_EXPECT(tc, task_counters::now() == held);
	write_unlock(&lock);

	KTEST_EXPECT_EQ(tc, down_read_trylock(&sem), 1);
	up_read(&sem);
	KTEST_EXPECT(tc, task_counters::now() == before);
}

static void rt_mutex_trylock_in_hard_interrupt_refuses(struct ktest_case *tc)
{
	DEFINE_RT_MUTEX(lock);

	for (int i = 0; i < 2; i++) {
		ktest_log_start();
		preempt_count_add(HARDIRQ_OFFSET);
		int got = rt_mutex_trylock(&lock);
		preempt_count_sub(HARDIRQ_OFFSET);
		ktest_log_stop();
		KTEST_EXPECT_EQ(tc, got, 0);
		/* Warned the first time only. */
		KTEST_EXPECT_EQ(tc, ktest_log_has("WARNING:"), i == 0);
	}
	KTEST_EXPECT(tc, !rt_mutex_is_locked(&lock));
}

static void ww_mutex_held_under_the_same_context(struct ktest_case *tc)
{
	static DEFINE_WW_CLASS(test_ww_class);
	struct ww_mutex a, b;
	struct ww_acquire_ctx ctx;

	ww_mutex_init(&a, &test_ww_class);
	ww_mutex_init(&b, &test_ww_class);
	ww_acquire_init(&ctx, &test_ww_class);
	KTEST_EXPECT_EQ(tc, ww_mutex_lock(&a, &ctx), 0);
	KTEST_EXPECT_EQ(tc, ww_mutex_lock(&b, &ctx), 0);
	KTEST_EXPECT_EQ(tc, ctx.acquired, 2u);
	KTEST_EXPECT(tc, a.ctx == &ctx);
	KTEST_EXPECT_EQ(tc, ww_mutex_lock(&a, &ctx), -EALREADY);
	KTEST_EXPECT_EQ(tc, ctx.acquired, 2u);
	ww_mutex_unlock(&b);
	ww_mutex_unlock(&a);
	KTEST_EXPECT_EQ(tc, ctx.acquired, 0u);
	KTEST_EXPECT(tc, a.ctx == NULL);
	/* Unlocking under a context whose count is already 0 leaves it. */
	KTEST_EXPECT_EQ(tc, ww_mutex_lock(&a, NULL), 0);
	a.ctx = &ctx;
	ww_mutex_unlock(&a);
	KTEST_EXPECT_EQ(tc, ctx.acquired, 0u);
	ww_acquire_fini(&ctx);
}

/* Holds the lock until stopped. */
static int hold_until_stopped(void *data)
{
	struct rt_mutex *lock = (struct rt_mutex *)data;

	rt_mutex_lock(lock);
	ktest_sleep_until_stopped();
	rt_mutex_unlock(lock);
	return 0;
}

/* Timed lock waits that nobody ends expire: a semaphore's on the tick, an
 * rt_mutex's on its high-resolution sleeper, both no sooner than asked
 * (and, generously, within a second more), leaving no waiter behind. */
static void timed_lock_waits_expire(struct ktest_case *tc)
{
	struct semaphore sem;
	struct hrtimer_sleeper to;
	struct rt_mutex lock;
	struct task_struct *owner;
	unsigned long start;
	ktime_t t0;

	sema_init(&sem, 0);
	start = jiffies;
	KTEST_EXPECT_EQ(tc, down_timeout(&sem, 5), -ETIME);
	KTEST_EXPECT(tc, jiffies - start >= 5 && jiffies - start < 5 + HZ);
	KTEST_EXPECT(tc, list_empty(&sem.wait_list));
	KTEST_EXPECT_EQ(tc, sem.count, 0u);

	rt_mutex_init(&lock);
	owner = kthread_run(hold_until_stopped, &lock, "ktest_owner");
	KTEST_ASSERT(tc, !IS_ERR(owner));
	while (!rt_mutex_is_locked(&lock))
		yield();
	t0 = ktime_get();
	hrtimer_init_sleeper(&to, CLOCK_MONOTONIC, HRTIMER_MODE_ABS, current);
	hrtimer_set_expires(&to.timer, t0 + 20 * NSEC_PER_MSEC);
	KTEST_EXPECT_EQ(tc, rt_mutex_timed_lock(&lock, &to), -ETIMEDOUT);
	KTEST_EXPECT(tc, ktime_get() - t0 >= 20 * NSEC_PER_MSEC);
	KTEST_EXPECT(tc, ktime_get() - t0 < 20 * NSEC_PER_MSEC + NSEC_PER_SEC);
	KTEST_EXPECT(tc, rt_mutex_owner(&lock) == owner);
	KTEST_EXPECT(tc, !rt_mutex_has_waiters(&lock));
	kthread_stop(owner);
	KTEST_EXPECT(tc, !rt_mutex_is_locked(&lock));
}

static void semaphore_counts(struct ktest_case *tc)
{
	struct semaphore sem;
	unsigned long flags;

	sema_init(&sem, 1);
	KTEST_EXPECT_EQ(tc, down_trylock(&sem), 0);
	KTEST_EXPECT_EQ(tc, sem.count, 0u);
	KTEST_EXPECT_EQ(tc, down_trylock(&sem), 1);
	KTEST_EXPECT_EQ(tc, sem.count, 0u);
	KTEST_EXPECT_EQ(tc, down_timeout(&sem, 0), -ETIME);
	KTEST_EXPECT(tc, list_empty(&sem.wait_list));

	/* up may come from a hard interrupt: it leaves interrupts off. */
	local_irq_save(flags);
	up(&sem);
	KTEST_EXPECT(tc, irqs_disabled());
	local_irq_restore(flags);
	KTEST_EXPECT_EQ(tc, sem.count, 1u);
	/* No bound: an extra up is one more unit. */
	up(&sem);
	KTEST_EXPECT_EQ(tc, sem.count, 2u);
	down(&sem);
	KTEST_EXPECT_EQ(tc, down_interruptible(&sem), 0);
	KTEST_EXPECT_EQ(tc, sem.count, 0u);
}

static void atomic_dec_and_mutex_lock_takes_it_for_the_last(struct ktest_case *tc)
{
	DEFINE_MUTEX(m);
	atomic_t cnt = ATOMIC_INIT(3);

	KTEST_EXPECT_EQ(tc, atomic_dec_and_mutex_lock(&cnt, &m), 0);
	KTEST_EXPECT_EQ(tc, atomic_read(&cnt), 2);
	KTEST_EXPECT(tc, !mutex_is_locked(&m));

	atomic_set(&cnt, 1);
	KTEST_EXPECT_EQ(tc, atomic_dec_and_mutex_lock(&cnt, &m), 1);
	KTEST_EXPECT_EQ(tc, atomic_read(&cnt), 0);
	KTEST_EXPECT(tc, mutex_is_locked(&m));
	KTEST_EXPECT(tc, __rt_mutex_owner_current(&m.lock));
	mutex_unlock(&m);
}

static unsigned int percpu_readers(struct percpu_rw_semaphore *sem)
{
	unsigned int sum = 0;
	int cpu;

	for_each_possible_cpu(cpu)
		sum += *per_cpu_ptr(sem->read_count, cpu);
	return sum;
}

static void percpu_rwsem_reader_fails_at_once_while_a_writer_holds(struct ktest_case *tc)
{
	struct percpu_rw_semaphore sem;

	KTEST_ASSERT(tc, percpu_init_rwsem(&sem) == 0);
	percpu_down_read(&sem);
	KTEST_EXPECT_EQ(tc, percpu_readers(&sem), 1u);
	percpu_up_read(&sem);

	percpu_down_write(&sem);
	KTEST_EXPECT_EQ(tc, sem.readers_block, 1);
	KTEST_EXPECT(tc, !rcu_sync_is_idle(&sem.rss));
	KTEST_EXPECT_EQ(tc, percpu_down_read_trylock(&sem), 0);
	KTEST_EXPECT_EQ(tc, percpu_readers(&sem), 0u);
	KTEST_EXPECT_EQ(tc, readers(&sem.rw_sem.readers), 0x40000000u);
	percpu_up_write(&sem);

	/* Slow path until a grace period has passed, then fast again. */
	KTEST_EXPECT_EQ(tc, percpu_down_read_trylock(&sem), 1);
	KTEST_EXPECT_EQ(tc, percpu_readers(&sem), 1u);
	percpu_up_read(&sem);
	rcu_barrier_sched();
	KTEST_EXPECT(tc, rcu_sync_is_idle(&sem.rss));
	KTEST_EXPECT_EQ(tc, percpu_readers(&sem), 0u);

	percpu_free_rwsem(&sem);
	KTEST_EXPECT(tc, sem.read_count == NULL);
	percpu_free_rwsem(&sem);
}

static struct ktest_case locking_cases[] = {
	KTEST_CASE(rwlock_reader_counts),
	KTEST_CASE(rwsem_reader_counts),
	KTEST_CASE(trylocks_free_and_held),
	KTEST_CASE(raw_bh_lock_keeps_preemption_off),
	KTEST_CASE(reader_trylocks),
	KTEST_CASE(rt_mutex_trylock_in_hard_interrupt_refuses),
	KTEST_CASE(ww_mutex_held_under_the_same_context),
	KTEST_CASE(semaphore_counts),
	KTEST_TIMED_CASE(timed_lock_waits_expire),
	KTEST_CASE(atomic_dec_and_mutex_lock_takes_it_for_the_last),
	KTEST_CASE(percpu_rwsem_reader_fails_at_once_while_a_writer_holds),
};
KTEST_SUITE(locking, locking_cases);
