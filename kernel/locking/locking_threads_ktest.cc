/* In-kernel suite of the locks between kernel threads: exact totals under
 * contention for every sleeping lock kind, arrival order among equal
 * waiters, reader admission around writers, pending signals, the saved
 * state of a sleeping-spinlock waiter, the many-waiters warning and the
 * self-deadlock.  One processor: holders give it away by calling
 * schedule() while runnable, so that the others find the lock held.
 *
 * Suite locking_pi: priority inheritance through each sleeping lock kind
 * against a FIFO hog, and the _bh raw lock against a FIFO contender; there
 * real-time priorities, not yields, decide who runs. */
#include <tarel/completion.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/mutex.h>
#include <tarel/percpu-rwsem.h>
#include <tarel/rwlock.h>
#include <tarel/rwsem.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/sched/types.h>
#include <tarel/sched/task.h>
#include <tarel/semaphore.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>

#include "rtmutex_common.h"

/* A kernel thread running fn(data) at policy and priority once woken,
 * with a reference of ours; not started. */
static struct task_struct *create_thread(int (*fn)(void *), void *data, const char *name,
					 int policy, int prio)
{
	struct sched_param sp = { .sched_priority = prio };
	struct task_struct *t = kthread_create(fn, data, "%s", name);

	if (IS_ERR(t))
		return nullptr;
	get_task_struct(t);
	if (ktest_share_cpu(t) || sched_setscheduler_nocheck(t, policy, &sp)) {
		kthread_stop(t);
		put_task_struct(t);
		return nullptr;
	}
	return t;
}

/* A fair kernel thread running fn(data), woken, with a reference of
 * ours. */
static struct task_struct *start_thread(int (*fn)(void *), void *data, const char *name)
{
	struct task_struct *t = create_thread(fn, data, name, SCHED_NORMAL, 0);

	if (t)
		wake_up_process(t);
	return t;
}

static int stop_thread(struct task_struct *t)
{
	int ret = kthread_stop(t);

	put_task_struct(t);
	return ret;
}

/* Gives the processor away until cond holds, for at most many rounds. */
template <typename Cond>
static bool yield_until(Cond cond)
{
	for (long i = 0; i < 1000000; i++) {
		if (cond())
			return true;
		yield();
	}
	return cond();
}

static bool blocked_on_rt_mutex(struct task_struct *t)
{
	return rt_mutex_real_waiter(READ_ONCE(t->pi_blocked_on));
}

static bool asleep(struct task_struct *t)
{
	return READ_ONCE(t->state) != TASK_RUNNING && !READ_ONCE(t->on_cpu);
}

/* Signals come with processes: a pending signal is marked on the thread
 * by hand and the thread woken as sending one does. */
static void ktest_send_signal(struct task_struct *t, int sig)
{
	sigaddset(&t->pending.signal, sig);
	set_tsk_thread_flag(t, TIF_SIGPENDING);
	wake_up_state(t, TASK_INTERRUPTIBLE | (sig == SIGKILL ? TASK_WAKEKILL : 0));
}

/* ---------------------------------------------------------------------
 * Contention: 4 threads x 100000 increments under each kind
 * --------------------------------------------------------------------- */

#define CONTENDERS 4
#define ROUNDS 100000

struct contended {
	void (*lock)(struct contended *);
	void (*unlock)(struct contended *);
	spinlock_t spin;
	rwlock_t rw;
	struct mutex mutex;
	struct rw_semaphore rwsem;
	struct semaphore sem;
	struct percpu_rw_semaphore pcpu;
	long counter;
	int done;
};

static int contend(void *data)
{
	struct contended *c = (struct contended *)data;

	for (long i = 0; i < ROUNDS; i++) {
		c->lock(c);
		long v = READ_ONCE(c->counter);
		/* Every 64th holder gives the processor away while holding
		 * it, so that the others find the lock taken. */
		if (!(i & 63))
			schedule();
		WRITE_ONCE(c->counter, v + 1);
		c->unlock(c);
	}
	__atomic_add_fetch(&c->done, 1, __ATOMIC_SEQ_CST);
	while (!kthread_should_stop())
		yield();
	return 0;
}

static void l_spin(struct contended *c) { spin_lock(&c->spin); }
static void u_spin(struct contended *c) { spin_unlock(&c->spin); }
static void l_rw(struct contended *c) { write_lock(&c->rw); }
static void u_rw(struct contended *c) { write_unlock(&c->rw); }
static void l_mutex(struct contended *c) { mutex_lock(&c->mutex); }
static void u_mutex(struct contended *c) { mutex_unlock(&c->mutex); }
static void l_rwsem(struct contended *c) { down_write(&c->rwsem); }
static void u_rwsem(struct contended *c) { up_write(&c->rwsem); }
static void l_sem(struct contended *c) { down(&c->sem); }
static void u_sem(struct contended *c) { up(&c->sem); }
static void l_pcpu(struct contended *c) { percpu_down_write(&c->pcpu); }
static void u_pcpu(struct contended *c) { percpu_up_write(&c->pcpu); }

static void contention_gives_exact_totals(struct ktest_case *tc)
{
	static const struct {
		const char *name;
		void (*lock)(struct contended *);
		void (*unlock)(struct contended *);
	} kinds[] = {
		{ "spinlock_t", l_spin, u_spin },     { "rwlock_t", l_rw, u_rw },
		{ "mutex", l_mutex, u_mutex },	      { "rw_semaphore", l_rwsem, u_rwsem },
		{ "semaphore of 1", l_sem, u_sem },   { "per-CPU rw-semaphore", l_pcpu, u_pcpu },
	};
	static struct contended c;

	for (const auto &k : kinds) {
		struct task_struct *t[CONTENDERS];

		memset(&c, 0, sizeof(c));
		spin_lock_init(&c.spin);
		rwlock_init(&c.rw);
		mutex_init(&c.mutex);
		init_rwsem(&c.rwsem);
		sema_init(&c.sem, 1);
		KTEST_ASSERT(tc, percpu_init_rwsem(&c.pcpu) == 0);
		c.lock = k.lock;
		c.unlock = k.unlock;

		for (auto &th : t)
			th = start_thread(contend, &c, "ktest_contend");
		bool all = yield_until([&] { return READ_ONCE(c.done) == CONTENDERS; });
		for (auto &th : t)
			if (th)
				stop_thread(th);
		if (!all || c.counter != (long)CONTENDERS * ROUNDS)
			ktest_note(tc, "%s: %ld of %ld", k.name, c.counter, (long)CONTENDERS * ROUNDS);
		KTEST_EXPECT_EQ(tc, c.counter, (long)CONTENDERS * ROUNDS);
		percpu_free_rwsem(&c.pcpu);
	}
}

/* ---------------------------------------------------------------------
 * Arrival order among equal waiters
 * --------------------------------------------------------------------- */

struct arrivals {
	struct mutex mutex;
	struct semaphore sem;
	bool use_sem;
	int order[3];
	int next;
};

struct arrival_arg {
	struct arrivals *a;
	int id;
};

static int arrive(void *data)
{
	struct arrival_arg *arg = (struct arrival_arg *)data;
	struct arrivals *a = arg->a;

	if (a->use_sem)
		down(&a->sem);
	else
		mutex_lock(&a->mutex);
	a->order[a->next++] = arg->id;
	if (a->use_sem)
		up(&a->sem);
	else
		mutex_unlock(&a->mutex);
	while (!kthread_should_stop())
		yield();
	return 0;
}

static void equal_waiters_get_it_in_arrival_order(struct ktest_case *tc)
{
	static struct arrivals a;

	for (int use_sem = 0; use_sem < 2; use_sem++) {
		struct arrival_arg args[3];
		struct task_struct *t[3];

		memset(&a, 0, sizeof(a));
		mutex_init(&a.mutex);
		sema_init(&a.sem, 0);
		a.use_sem = use_sem;
		if (!use_sem)
			mutex_lock(&a.mutex);

		for (int i = 0; i < 3; i++) {
			args[i] = { &a, i + 1 };
			t[i] = start_thread(arrive, &args[i], "ktest_arrive");
			KTEST_ASSERT(tc, t[i]);
			/* Blocked before the next one comes. */
			KTEST_EXPECT(tc, yield_until([&] {
				return use_sem ? asleep(t[i]) : blocked_on_rt_mutex(t[i]);
			}));
		}
		if (use_sem)
			up(&a.sem);
		else
			mutex_unlock(&a.mutex);
		KTEST_EXPECT(tc, yield_until([&] { return READ_ONCE(a.next) == 3; }));
		for (auto *th : t)
			stop_thread(th);
		if (a.order[0] != 1 || a.order[1] != 2 || a.order[2] != 3)
			ktest_note(tc, "%s: order %d %d %d", use_sem ? "semaphore" : "mutex", a.order[0],
				   a.order[1], a.order[2]);
		KTEST_EXPECT(tc, a.order[0] == 1 && a.order[1] == 2 && a.order[2] == 3);
	}
}

/* ---------------------------------------------------------------------
 * Readers and writers
 * --------------------------------------------------------------------- */

struct rw_case {
	rwlock_t rw;
	struct rw_semaphore rwsem;
	struct percpu_rw_semaphore pcpu;
	bool sem;
	int in, out;
	int write_result;
};

static int rw_reader(void *data)
{
	struct rw_case *c = (struct rw_case *)data;

	if (c->sem)
		down_read(&c->rwsem);
	else
		read_lock(&c->rw);
	WRITE_ONCE(c->in, 1);
	while (!READ_ONCE(c->out))
		yield();
	if (c->sem)
		up_read(&c->rwsem);
	else
		read_unlock(&c->rw);
	while (!kthread_should_stop())
		yield();
	return 0;
}

static int rw_writer(void *data)
{
	struct rw_case *c = (struct rw_case *)data;

	if (c->sem)
		down_write(&c->rwsem);
	else
		write_lock(&c->rw);
	WRITE_ONCE(c->write_result, 1);
	if (c->sem)
		up_write(&c->rwsem);
	else
		write_unlock(&c->rw);
	while (!kthread_should_stop())
		yield();
	return 0;
}

static u32 readers_of(struct rw_case *c)
{
	return (u32)atomic_read(c->sem ? &c->rwsem.readers : &c->rw.readers);
}

/* A writer waits for an earlier reader: a new reader still gets in. */
static void reader_enters_while_a_writer_waits_for_readers(struct ktest_case *tc)
{
	static struct rw_case c;

	for (int sem = 0; sem < 2; sem++) {
		memset(&c, 0, sizeof(c));
		rwlock_init(&c.rw);
		init_rwsem(&c.rwsem);
		c.sem = sem;

		if (sem)
			down_read(&c.rwsem);
		else
			read_lock(&c.rw);
		struct task_struct *w = start_thread(rw_writer, &c, "ktest_writer");
		KTEST_ASSERT(tc, w);
		/* The writer holds the rt_mutex and has taken the bias away. */
		KTEST_EXPECT(tc, yield_until([&] { return readers_of(&c) == 1 && asleep(w); }));
		struct task_struct *r = start_thread(rw_reader, &c, "ktest_reader");
		KTEST_EXPECT(tc, yield_until([&] { return READ_ONCE(c.in) == 1; }));
		KTEST_EXPECT_EQ(tc, readers_of(&c), 2u);
		KTEST_EXPECT_EQ(tc, c.write_result, 0);

		WRITE_ONCE(c.out, 1);
		KTEST_EXPECT(tc, yield_until([&] { return readers_of(&c) == 1; }));
		if (sem)
			up_read(&c.rwsem);
		else
			read_unlock(&c.rw);
		KTEST_EXPECT(tc, yield_until([&] { return READ_ONCE(c.write_result) == 1; }));
		stop_thread(r);
		stop_thread(w);
		KTEST_EXPECT_EQ(tc, readers_of(&c), 0x80000000u);
	}
}

/* A writer holds it: a reader sleeps (boosting it) until the unlock. */
static void reader_sleeps_while_a_writer_holds(struct ktest_case *tc)
{
	static struct rw_case c;

	for (int sem = 0; sem < 2; sem++) {
		memset(&c, 0, sizeof(c));
		rwlock_init(&c.rw);
		init_rwsem(&c.rwsem);
		c.sem = sem;
		c.out = 1;

		if (sem)
			down_write(&c.rwsem);
		else
			write_lock(&c.rw);
		struct task_struct *r = start_thread(rw_reader, &c, "ktest_reader");
		KTEST_ASSERT(tc, r);
		KTEST_EXPECT(tc, yield_until([&] { return blocked_on_rt_mutex(r); }));
		KTEST_EXPECT_EQ(tc, c.in, 0);
		if (sem)
			up_write(&c.rwsem);
		else
			write_unlock(&c.rw);
		KTEST_EXPECT(tc, yield_until([&] { return READ_ONCE(c.in) == 1; }));
		stop_thread(r);
		KTEST_EXPECT_EQ(tc, readers_of(&c), 0x80000000u);
	}
}

static int pcpu_reader(void *data)
{
	struct rw_case *c = (struct rw_case *)data;

	percpu_down_read(&c->pcpu);
	WRITE_ONCE(c->in, 1);
	percpu_up_read(&c->pcpu);
	while (!kthread_should_stop())
		yield();
	return 0;
}

static void percpu_reader_blocks_while_a_writer_holds(struct ktest_case *tc)
{
	static struct rw_case c;

	memset(&c, 0, sizeof(c));
	KTEST_ASSERT(tc, percpu_init_rwsem(&c.pcpu) == 0);
	percpu_down_write(&c.pcpu);
	struct task_struct *r = start_thread(pcpu_reader, &c, "ktest_pcpu_reader");
	KTEST_ASSERT(tc, r);
	KTEST_EXPECT(tc, yield_until([&] { return blocked_on_rt_mutex(r); }));
	KTEST_EXPECT_EQ(tc, c.in, 0);
	percpu_up_write(&c.pcpu);
	KTEST_EXPECT(tc, yield_until([&] { return READ_ONCE(c.in) == 1; }));
	stop_thread(r);
	percpu_free_rwsem(&c.pcpu);
}

/* ---------------------------------------------------------------------
 * Pending signals
 * --------------------------------------------------------------------- */

static int killable_writer(void *data)
{
	struct rw_case *c = (struct rw_case *)data;

	WRITE_ONCE(c->write_result, down_write_killable(&c->rwsem));
	if (!c->write_result)
		up_write(&c->rwsem);
	WRITE_ONCE(c->out, 1);
	while (!kthread_should_stop())
		yield();
	return 0;
}

static void killed_writer_restores_the_readers(struct ktest_case *tc)
{
	static struct rw_case c;

	memset(&c, 0, sizeof(c));
	init_rwsem(&c.rwsem);
	c.sem = true;
	down_read(&c.rwsem);
	struct task_struct *w = start_thread(killable_writer, &c, "ktest_killable");
	KTEST_ASSERT(tc, w);
	/* Holding the rt_mutex, waiting for our read hold to end. */
	KTEST_EXPECT(tc, yield_until([&] { return readers_of(&c) == 1 && asleep(w); }));
	ktest_send_signal(w, SIGKILL);
	KTEST_EXPECT(tc, yield_until([&] { return READ_ONCE(c.out) == 1; }));
	KTEST_EXPECT_EQ(tc, c.write_result, -EINTR);
	KTEST_EXPECT_EQ(tc, readers_of(&c), 0x80000001u);
	KTEST_EXPECT(tc, !rt_mutex_is_locked(&c.rwsem.rtmutex));
	up_read(&c.rwsem);
	KTEST_EXPECT_EQ(tc, readers_of(&c), 0x80000000u);
	stop_thread(w);
}

struct sig_case {
	struct mutex mutex;
	struct semaphore sem;
	bool use_sem;
	int state;
	int result;
	bool finished;
};

static int signalled_waiter(void *data)
{
	struct sig_case *c = (struct sig_case *)data;
	int ret = 0;

	if (c->use_sem) {
		if (c->state == TASK_INTERRUPTIBLE)
			ret = down_interruptible(&c->sem);
		else if (c->state == TASK_KILLABLE)
			ret = down_killable(&c->sem);
		else
			down(&c->sem);
		if (!ret)
			up(&c->sem);
	} else {
		if (c->state == TASK_INTERRUPTIBLE)
			ret = mutex_lock_interruptible(&c->mutex);
		else if (c->state == TASK_KILLABLE)
			ret = mutex_lock_killable(&c->mutex);
		else
			mutex_lock(&c->mutex);
		if (!ret)
			mutex_unlock(&c->mutex);
	}
	WRITE_ONCE(c->result, ret);
	WRITE_ONCE(c->finished, true);
	while (!kthread_should_stop())
		yield();
	return 0;
}

/* Interruptible waits end on any signal, killable ones on SIGKILL only,
 * uninterruptible ones on none: those get the lock once it is free. */
static void signals_end_the_waits_that_admit_them(struct ktest_case *tc)
{
	static const struct {
		int state;
		int sig;
		bool ends;
	} rows[] = {
		{ TASK_INTERRUPTIBLE, 10, true },   { TASK_INTERRUPTIBLE, SIGKILL, true },
		{ TASK_KILLABLE, 10, false },	    { TASK_KILLABLE, SIGKILL, true },
		{ TASK_UNINTERRUPTIBLE, 10, false }, { TASK_UNINTERRUPTIBLE, SIGKILL, false },
	};
	static struct sig_case c;

	for (int use_sem = 0; use_sem < 2; use_sem++) {
		for (const auto &row : rows) {
			memset(&c, 0, sizeof(c));
			mutex_init(&c.mutex);
			sema_init(&c.sem, 0);
			c.use_sem = use_sem;
			c.state = row.state;
			if (!use_sem)
				mutex_lock(&c.mutex);

			struct task_struct *t = start_thread(signalled_waiter, &c, "ktest_signalled");
			KTEST_ASSERT(tc, t);
			KTEST_EXPECT(tc, yield_until([&] { return asleep(t); }));
			ktest_send_signal(t, row.sig);
			bool ended = yield_until([&] { return READ_ONCE(c.finished); });
			if (ended != row.ends)
				ktest_note(tc, "%s, state 0x%x, signal %d: %s", use_sem ? "semaphore" : "mutex",
					   row.state, row.sig, ended ? "ended" : "kept waiting");
			KTEST_EXPECT_EQ(tc, ended, row.ends);
			if (ended)
				KTEST_EXPECT_EQ(tc, c.result, -EINTR);

			if (use_sem)
				up(&c.sem);
			else
				mutex_unlock(&c.mutex);
			KTEST_EXPECT(tc, yield_until([&] { return READ_ONCE(c.finished); }));
			if (!row.ends)
				KTEST_EXPECT_EQ(tc, c.result, 0);
			stop_thread(t);
			if (use_sem && row.ends)
				KTEST_EXPECT_EQ(tc, c.sem.count, 1u);
		}
	}
}

/* ---------------------------------------------------------------------
 * The sleeping spinlock's saved state
 * --------------------------------------------------------------------- */

struct saved_case {
	spinlock_t lock;
	long state_after;
	bool done;
};

static int interruptible_then_lock(void *data)
{
	struct saved_case *c = (struct saved_case *)data;

	set_current_state(TASK_INTERRUPTIBLE);
	spin_lock(&c->lock);
	WRITE_ONCE(c->state_after, current->state);
	spin_unlock(&c->lock);
	__set_current_state(TASK_RUNNING);
	WRITE_ONCE(c->done, true);
	while (!kthread_should_stop())
		yield();
	return 0;
}

static void spinlock_waiter_keeps_its_state(struct ktest_case *tc)
{
	static struct saved_case c;

	for (int woken = 0; woken < 2; woken++) {
		memset(&c, 0, sizeof(c));
		spin_lock_init(&c.lock);
		spin_lock(&c.lock);
		struct task_struct *t = start_thread(interruptible_then_lock, &c, "ktest_saved");
		KTEST_ASSERT(tc, t);
		KTEST_EXPECT(tc, yield_until([&] { return blocked_on_rt_mutex(t) && asleep(t); }));
		KTEST_EXPECT_EQ(tc, t->saved_state, TASK_INTERRUPTIBLE);
		if (woken)
			KTEST_EXPECT_EQ(tc, wake_up_process(t), 1);
		spin_unlock(&c.lock);
		KTEST_EXPECT(tc, yield_until([&] { return READ_ONCE(c.done); }));
		KTEST_EXPECT_EQ(tc, c.state_after, woken ? TASK_RUNNING : TASK_INTERRUPTIBLE);
		stop_thread(t);
	}
}

/* ---------------------------------------------------------------------
 * complete_all with many waiters; the self-deadlock
 * --------------------------------------------------------------------- */

static int wait_done(void *data)
{
	wait_for_completion((struct completion *)data);
	while (!kthread_should_stop())
		yield();
	return 0;
}

static void complete_all_with_three_waiters_warns(struct ktest_case *tc)
{
	static struct completion x;
	struct task_struct *t[3];

	init_completion(&x);
	for (auto &th : t) {
		th = start_thread(wait_done, &x, "ktest_waiter");
		KTEST_ASSERT(tc, th);
		KTEST_EXPECT(tc, yield_until([&] { return asleep(th); }));
	}
	ktest_log_start();
	complete_all(&x);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("complete_all() with 3 waiters"));
	KTEST_EXPECT(tc, ktest_log_has("Call Trace:"));
	for (auto *th : t)
		stop_thread(th);
}

static DEFINE_MUTEX(self_deadlock_mutex);

static int lock_twice(void *data)
{
	mutex_lock(&self_deadlock_mutex);
	mutex_lock(&self_deadlock_mutex);
	return 0; /* never reached */
}

/* The thread sleeps for good; the rest goes on. */
static void locking_a_held_mutex_again_parks_the_task(struct ktest_case *tc)
{
	struct task_struct *t;

	ktest_log_start();
	t = start_thread(lock_twice, nullptr, "ktest_self_deadlock");
	KTEST_ASSERT(tc, t);
	KTEST_EXPECT(tc, yield_until([&] { return asleep(t); }));
	for (int i = 0; i < 100; i++)
		yield();
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("rtmutex deadlock detected"));
	KTEST_EXPECT_EQ(tc, t->state, TASK_INTERRUPTIBLE);
	KTEST_EXPECT(tc, !blocked_on_rt_mutex(t));
	KTEST_EXPECT(tc, __rt_mutex_owner_current(&self_deadlock_mutex.lock) == 0);
	KTEST_EXPECT(tc, rt_mutex_owner(&self_deadlock_mutex.lock) == t);
	/* Left asleep with its reference: it never ends. */
}

/* ---------------------------------------------------------------------
 * Priority inheritance against a FIFO hog (suite locking_pi)
 * --------------------------------------------------------------------- */

/* A real-time thread that spins until stopped would keep the processor
 * from whoever is to stop it: it sleeps instead. */
static int sleep_until_stopped(void)
{
	ktest_sleep_until_stopped();
	return 0;
}

/* A fair owner takes the lock and wakes a FIFO-50 hog, which spins; at
 * half its spin the hog wakes a FIFO-90 waiter that blocks on the lock.
 * Only a boost to the waiter's priority lets the owner run ahead of the
 * hog and hand the lock over: the waiter must get it at the hog's step
 * HOG_STEPS / 2 - 1, and find the owner back at its own priority. */
enum { HOG_STEPS = 1 << 16 };

struct pi_scene;

struct pi_kind {
	const char *name;
	void (*owner_lock)(struct pi_scene *);
	void (*owner_unlock)(struct pi_scene *);
	void (*waiter_lock)(struct pi_scene *);
	void (*waiter_unlock)(struct pi_scene *);
};

struct pi_scene {
	const struct pi_kind *kind;
	struct mutex mutex;
	spinlock_t spin;
	rwlock_t rw;
	struct rw_semaphore rwsem;
	struct task_struct *owner, *hog, *waiter;
	int hog_progress;
	/* What the owner saw while it held the lock with the waiter blocked,
	 * and what the waiter saw holding it. */
	int held_prio, held_normal_prio;
	int progress_at_lock;
	int owner_prio_at_handover;
	int done;
};

static int pi_owner(void *data)
{
	struct pi_scene *s = (struct pi_scene *)data;

	s->kind->owner_lock(s);
	/* Runs again only once boosted past the hog. */
	wake_up_process(s->hog);
	s->held_prio = current->prio;
	s->held_normal_prio = current->normal_prio;
	s->kind->owner_unlock(s);
	__atomic_add_fetch(&s->done, 1, __ATOMIC_SEQ_CST);
	return sleep_until_stopped();
}

static int pi_hog(void *data)
{
	struct pi_scene *s = (struct pi_scene *)data;

	for (int i = 1; i <= HOG_STEPS; i++) {
		if (i == HOG_STEPS / 2)
			wake_up_process(s->waiter);
		WRITE_ONCE(s->hog_progress, i);
		cpu_relax();
	}
	__atomic_add_fetch(&s->done, 1, __ATOMIC_SEQ_CST);
	return sleep_until_stopped();
}

static int pi_waiter(void *data)
{
	struct pi_scene *s = (struct pi_scene *)data;

	s->kind->waiter_lock(s);
	s->progress_at_lock = READ_ONCE(s->hog_progress);
	s->owner_prio_at_handover = READ_ONCE(s->owner->prio);
	s->kind->waiter_unlock(s);
	__atomic_add_fetch(&s->done, 1, __ATOMIC_SEQ_CST);
	return sleep_until_stopped();
}

static void pi_mutex_lock(struct pi_scene *s) { mutex_lock(&s->mutex); }
static void pi_mutex_unlock(struct pi_scene *s) { mutex_unlock(&s->mutex); }
static void pi_spin_lock(struct pi_scene *s) { spin_lock(&s->spin); }
static void pi_spin_unlock(struct pi_scene *s) { spin_unlock(&s->spin); }
static void pi_write_lock(struct pi_scene *s) { write_lock(&s->rw); }
static void pi_write_unlock(struct pi_scene *s) { write_unlock(&s->rw); }
static void pi_read_lock(struct pi_scene *s) { read_lock(&s->rw); }
static void pi_read_unlock(struct pi_scene *s) { read_unlock(&s->rw); }
static void pi_down_write(struct pi_scene *s) { down_write(&s->rwsem); }
static void pi_up_write(struct pi_scene *s) { up_write(&s->rwsem); }
static void pi_down_read(struct pi_scene *s) { down_read(&s->rwsem); }
static void pi_up_read(struct pi_scene *s) { up_read(&s->rwsem); }

static void owner_boosted_past_a_fifo_hog(struct ktest_case *tc)
{
	static const struct pi_kind kinds[] = {
		{ "mutex", pi_mutex_lock, pi_mutex_unlock, pi_mutex_lock, pi_mutex_unlock },
		{ "spinlock_t", pi_spin_lock, pi_spin_unlock, pi_spin_lock, pi_spin_unlock },
		{ "rwlock_t reader after a writer", pi_write_lock, pi_write_unlock, pi_read_lock,
		  pi_read_unlock },
		{ "rw_semaphore reader after a writer", pi_down_write, pi_up_write, pi_down_read,
		  pi_up_read },
	};
	static struct pi_scene s;

	for (const auto &k : kinds) {
		memset(&s, 0, sizeof(s));
		s.kind = &k;
		mutex_init(&s.mutex);
		spin_lock_init(&s.spin);
		rwlock_init(&s.rw);
		init_rwsem(&s.rwsem);
		s.owner = create_thread(pi_owner, &s, "ktest_pi_owner", SCHED_NORMAL, 0);
		s.hog = create_thread(pi_hog, &s, "ktest_pi_hog", SCHED_FIFO, 50);
		s.waiter = create_thread(pi_waiter, &s, "ktest_pi_waiter", SCHED_FIFO, 90);
		bool started = s.owner && s.hog && s.waiter;

		if (started) {
			wake_up_process(s.owner);
			started = yield_until([&] { return READ_ONCE(s.done) == 3; });
		}
		struct task_struct *threads[] = { s.owner, s.hog, s.waiter };
		for (auto *t : threads)
			if (t)
				stop_thread(t);
		KTEST_ASSERT(tc, started);

		if (s.progress_at_lock != HOG_STEPS / 2 - 1 || s.held_prio != 9)
			ktest_note(tc, "%s: owner at %d, lock handed over at hog step %d", k.name,
				   s.held_prio, s.progress_at_lock);
		/* Boosted to FIFO 90, its own priority untouched. */
		KTEST_EXPECT_EQ(tc, s.held_prio, 9);
		KTEST_EXPECT_EQ(tc, s.held_normal_prio, 120);
		KTEST_EXPECT_EQ(tc, s.progress_at_lock, HOG_STEPS / 2 - 1);
		KTEST_EXPECT_EQ(tc, s.owner_prio_at_handover, 120);
	}
}

/* The raw lock taken through the _bh form keeps its holder on the
 * processor: a FIFO-50 thread woken during the hold runs only at the
 * unlock, and takes the lock at its first try.  Preempted, the holder
 * would leave the contender spinning on a lock nobody can release; the
 * contender gives up after many tries instead of hanging. */
struct bh_scene {
	raw_spinlock_t lock;
	int holder_step;
	bool holder_unlocked;
	int tries;
	bool got_it;
	int step_seen;
	bool unlocked_seen;
	int done;
};

static int bh_contender(void *data)
{
	struct bh_scene *s = (struct bh_scene *)data;

	while (s->tries < HOG_STEPS) {
		s->tries++;
		if (raw_spin_trylock(&s->lock)) {
			s->got_it = true;
			s->step_seen = READ_ONCE(s->holder_step);
			s->unlocked_seen = READ_ONCE(s->holder_unlocked);
			raw_spin_unlock(&s->lock);
			break;
		}
		cpu_relax();
	}
	__atomic_add_fetch(&s->done, 1, __ATOMIC_SEQ_CST);
	return sleep_until_stopped();
}

static void bh_holder_keeps_a_fifo_contender_off(struct ktest_case *tc)
{
	static struct bh_scene s;
	struct task_struct *t;

	memset(&s, 0, sizeof(s));
	raw_spin_lock_init(&s.lock);
	t = create_thread(bh_contender, &s, "ktest_bh_contender", SCHED_FIFO, 50);
	KTEST_ASSERT(tc, t);

	raw_spin_lock_bh(&s.lock);
	wake_up_process(t);
	for (int i = 1; i <= 1000; i++) {
		WRITE_ONCE(s.holder_step, i);
		cpu_relax();
	}
	raw_spin_unlock_bh(&s.lock);
	WRITE_ONCE(s.holder_unlocked, true);
	KTEST_EXPECT(tc, yield_until([&] { return READ_ONCE(s.done) == 1; }));
	stop_thread(t);

	KTEST_EXPECT(tc, s.got_it);
	KTEST_EXPECT_EQ(tc, s.tries, 1);
	KTEST_EXPECT_EQ(tc, s.step_seen, 1000);
	/* It ran inside the unlock, as soon as preemption came back. */
	KTEST_EXPECT(tc, !s.unlocked_seen);
}

static struct ktest_case locking_threads_cases[] = {
	KTEST_CASE(contention_gives_exact_totals),
	KTEST_CASE(equal_waiters_get_it_in_arrival_order),
	KTEST_CASE(reader_enters_while_a_writer_waits_for_readers),
	KTEST_CASE(reader_sleeps_while_a_writer_holds),
	KTEST_CASE(percpu_reader_blocks_while_a_writer_holds),
	KTEST_CASE(killed_writer_restores_the_readers),
	KTEST_CASE(signals_end_the_waits_that_admit_them),
	KTEST_CASE(spinlock_waiter_keeps_its_state),
	KTEST_CASE(complete_all_with_three_waiters_warns),
	KTEST_CASE(locking_a_held_mutex_again_parks_the_task),
};
KTEST_SUITE(locking_threads, locking_threads_cases);

static struct ktest_case locking_pi_cases[] = {
	KTEST_CASE(owner_boosted_past_a_fifo_hog),
	KTEST_CASE(bh_holder_keeps_a_fifo_contender_off),
};
KTEST_SUITE(locking_pi, locking_pi_cases);
