/* In-kernel suite "locking_smp": the locks under real contention, one
 * thread bound to each online processor, all let go at once.
 *
 * Each lock kind guards a counter that every thread increments by a read,
 * a pause and a write: a lost exclusion loses an increment, so the totals
 * must be exact.  The reader-writer kinds also give readers a pair of
 * counters the writers move one after the other: a reader that sees them
 * differ entered beside a writer.  Wound/wait mutexes are taken in
 * conflicting orders by four contexts, which back off and retry; a ring
 * of four contexts, each holding one lock and asking for the next, shows
 * the one back-off the stamps call for.  A chain of three mutexes whose
 * owners sit on three processors carries the top waiter's priority to
 * every owner, and each owner drops back as it releases.
 *
 * The suite runs in two boots: with the hypervisor bit (the spinlock's
 * test-and-set path) and without it (the queued spinlock). */
#include <tarel/atomic.h>
#include <tarel/completion.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/mutex.h>
#include <tarel/percpu-rwsem.h>
#include <tarel/rwlock.h>
#include <tarel/rwsem.h>
#include <tarel/sched.h>
#include <tarel/sched/types.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>
#include <tarel/ww_mutex.h>

namespace {

constexpr int MAX_CREW = 8;
constexpr unsigned long ROUNDS = 10000;
/* One operation in WRITE_EVERY is a write, the others reads. */
constexpr unsigned long WRITE_EVERY = 4;

bool enough_cpus(struct ktest_case *tc, unsigned int want)
{
	if (num_online_cpus() >= want)
		return true;
	ktest_note(tc, "needs %u processors, %u online: skipped", want, num_online_cpus());
	return false;
}

/* One thread per online processor, let go together; the case sleeps
 * until the last one is done. */
struct crew {
	int (*fn)(void *);
	void *data;
	struct task_struct *task[MAX_CREW];
	int n;
	atomic_t arrived, done;
	struct completion all_done;
};

/* want threads, or one per online processor with want 0; whether all
 * were started. */
bool crew_run(struct ktest_case *tc, struct crew *c, const char *name, int want = 0)
{
	unsigned int cpu;
	int n = 0;

	atomic_set(&c->arrived, 0);
	atomic_set(&c->done, 0);
	init_completion(&c->all_done);
	c->n = (int)min(num_online_cpus(), (unsigned int)MAX_CREW);
	if (want && want < c->n)
		c->n = want;
	want = c->n;
	for_each_online_cpu(cpu) {
		if (n == c->n)
			break;
		c->task[n] = ktest_thread_on(cpu, c->fn, c->data, name);
		if (!c->task[n]) {
			ktest_note(tc, "no thread for CPU %u", cpu);
			/* The threads started wait for the missing ones: tell
			 * them the crew is smaller. */
			c->n = n;
			break;
		}
		n++;
	}
	if (n)
		wait_for_completion(&c->all_done);
	for (int i = 0; i < n; i++)
		ktest_thread_stop(c->task[i]);
	return n == want;
}

/* A thread's first and last steps. */
void crew_gather(struct crew *c)
{
	ktest_gather(&c->arrived, READ_ONCE(c->n));
}

void crew_finish(struct crew *c)
{
	if (atomic_inc_return(&c->done) == READ_ONCE(c->n))
		complete(&c->all_done);
}

/* A window between reading and writing back a guarded word, long enough
 * for another processor to come in if the lock let it. */
void widen(void)
{
	for (int i = 0; i < 8; i++)
		cpu_relax();
}

/* ---------------------------------------------------------------------
 * Exact totals under every lock kind
 * --------------------------------------------------------------------- */

struct guarded;

struct lock_kind {
	const char *name;
	void (*lock_w)(struct guarded *);
	void (*unlock_w)(struct guarded *);
	/* Null: the kind has no readers. */
	void (*lock_r)(struct guarded *);
	void (*unlock_r)(struct guarded *);
};

struct guarded {
	struct crew crew;
	const struct lock_kind *kind;
	raw_spinlock_t raw;
	spinlock_t spin;
	rwlock_t rw;
	struct mutex mutex;
	struct rw_semaphore rwsem;
	struct percpu_rw_semaphore pcpu;
	/* Written under the write side only. */
	unsigned long counter, first, second;
	/* Counted by each thread on its own, summed at the end. */
	unsigned long reads[MAX_CREW], torn[MAX_CREW];
	atomic_t next_id;
};

int contend(void *data)
{
	struct guarded *g = (struct guarded *)data;
	const struct lock_kind *k = g->kind;
	int id = atomic_inc_return(&g->next_id) - 1;

	crew_gather(&g->crew);
	for (unsigned long i = 0; i < ROUNDS; i++) {
		if (!k->lock_r || i % WRITE_EVERY == (unsigned long)id % WRITE_EVERY) {
			k->lock_w(g);
			unsigned long v = READ_ONCE(g->counter);

			WRITE_ONCE(g->first, READ_ONCE(g->first) + 1);
			widen();
			WRITE_ONCE(g->counter, v + 1);
			WRITE_ONCE(g->second, READ_ONCE(g->second) + 1);
			k->unlock_w(g);
		} else {
			k->lock_r(g);
			unsigned long a = READ_ONCE(g->first);

			widen();
			if (READ_ONCE(g->second) != a)
				g->torn[id]++;
			g->reads[id]++;
			k->unlock_r(g);
		}
	}
	crew_finish(&g->crew);
	return 0;
}

void l_raw(struct guarded *g) { raw_spin_lock(&g->raw); }
void u_raw(struct guarded *g) { raw_spin_unlock(&g->raw); }
void l_spin(struct guarded *g) { spin_lock(&g->spin); }
void u_spin(struct guarded *g) { spin_unlock(&g->spin); }
void l_write(struct guarded *g) { write_lock(&g->rw); }
void u_write(struct guarded *g) { write_unlock(&g->rw); }
void l_read(struct guarded *g) { read_lock(&g->rw); }
void u_read(struct guarded *g) { read_unlock(&g->rw); }
void l_mutex(struct guarded *g) { mutex_lock(&g->mutex); }
void u_mutex(struct guarded *g) { mutex_unlock(&g->mutex); }
void l_down_write(struct guarded *g) { down_write(&g->rwsem); }
void u_up_write(struct guarded *g) { up_write(&g->rwsem); }
void l_down_read(struct guarded *g) { down_read(&g->rwsem); }
void u_up_read(struct guarded *g) { up_read(&g->rwsem); }
void l_pcpu_write(struct guarded *g) { percpu_down_write(&g->pcpu); }
void u_pcpu_write(struct guarded *g) { percpu_up_write(&g->pcpu); }
void l_pcpu_read(struct guarded *g) { percpu_down_read(&g->pcpu); }
void u_pcpu_read(struct guarded *g) { percpu_up_read(&g->pcpu); }

const struct lock_kind lock_kinds[] = {
	{ "raw_spinlock_t", l_raw, u_raw, nullptr, nullptr },
	{ "spinlock_t", l_spin, u_spin, nullptr, nullptr },
	{ "rwlock_t", l_write, u_write, l_read, u_read },
	{ "mutex", l_mutex, u_mutex, nullptr, nullptr },
	{ "rw_semaphore", l_down_write, u_up_write, l_down_read, u_up_read },
	{ "percpu_rw_semaphore", l_pcpu_write, u_pcpu_write, l_pcpu_read, u_pcpu_read },
};

void every_lock_kind_keeps_exact_totals(struct ktest_case *tc)
{
	static struct guarded g;

	if (!enough_cpus(tc, 2))
		return;
	for (const auto &k : lock_kinds) {
		memset(&g, 0, sizeof(g));
		g.kind = &k;
		g.crew.fn = contend;
		g.crew.data = &g;
		raw_spin_lock_init(&g.raw);
		spin_lock_init(&g.spin);
		rwlock_init(&g.rw);
		mutex_init(&g.mutex);
		init_rwsem(&g.rwsem);
		KTEST_ASSERT(tc, percpu_init_rwsem(&g.pcpu) == 0);

		bool all = crew_run(tc, &g.crew, "ktest_lock");
		unsigned long writes = 0, reads = 0, torn = 0;

		for (int i = 0; i < g.crew.n; i++) {
			reads += g.reads[i];
			torn += g.torn[i];
		}
		writes = (unsigned long)g.crew.n * ROUNDS - reads;
		ktest_note(tc, "%s: %d threads, %lu writes, %lu reads", k.name, g.crew.n, writes, reads);
		KTEST_EXPECT(tc, all);
		KTEST_EXPECT_EQ(tc, g.counter, writes);
		KTEST_EXPECT_EQ(tc, g.first, writes);
		KTEST_EXPECT_EQ(tc, g.second, writes);
		KTEST_EXPECT_EQ(tc, torn, 0UL);
		if (k.lock_r)
			KTEST_EXPECT_EQ(tc, reads, (unsigned long)g.crew.n * ROUNDS * (WRITE_EVERY - 1) / WRITE_EVERY);
		percpu_free_rwsem(&g.pcpu);
	}
}

/* ---------------------------------------------------------------------
 * Wound/wait mutexes
 * --------------------------------------------------------------------- */

constexpr int WW_LOCKS = 4;
constexpr unsigned long WW_ROUNDS = 2000;

DEFINE_WW_CLASS(ktest_ww_class);

struct ww_scene {
	struct crew crew;
	struct ww_mutex lock[WW_LOCKS];
	/* Each guarded by the mutex of the same index. */
	unsigned long counter[WW_LOCKS];
	unsigned long backoffs[MAX_CREW];
	unsigned long unexpected[MAX_CREW];
	atomic_t next_id;
	/* The ring: everyone holds its own lock before anyone asks for the
	 * next one, and the youngest asks last. */
	atomic_t holding;
	struct task_struct *member[MAX_CREW];
	int ring_result[MAX_CREW];
};

void ww_unlock_all(struct ww_scene *s, const int *held, int n)
{
	for (int i = n - 1; i >= 0; i--)
		ww_mutex_unlock(&s->lock[held[i]]);
}

/* One transaction over the locks in order: taken with back-off and
 * retry, each counter moved by a read, a pause and a write. */
void ww_transaction(struct ww_scene *s, int id, const int *order, int n)
{
	struct ww_acquire_ctx ctx;
	int held[WW_LOCKS], nr_held = 0, first = -1;

	ww_acquire_init(&ctx, &ktest_ww_class);
	for (;;) {
		nr_held = 0;
		/* After a back-off the contended lock comes first: with
		 * nothing held the wait cannot be refused. */
		if (first >= 0) {
			if (ww_mutex_lock(&s->lock[first], &ctx)) {
				s->unexpected[id]++;
				break;
			}
			held[nr_held++] = first;
		}
		int ret = 0;

		for (int i = 0; i < n; i++) {
			if (order[i] == first)
				continue;
			ret = ww_mutex_lock(&s->lock[order[i]], &ctx);
			if (ret) {
				first = order[i];
				break;
			}
			held[nr_held++] = order[i];
		}
		if (!ret)
			break;
		ww_unlock_all(s, held, nr_held);
		if (ret == -EDEADLK)
			s->backoffs[id]++;
		else
			s->unexpected[id]++;
	}
	ww_acquire_done(&ctx);
	for (int i = 0; i < nr_held; i++) {
		unsigned long v = READ_ONCE(s->counter[held[i]]);

		widen();
		WRITE_ONCE(s->counter[held[i]], v + 1);
	}
	ww_unlock_all(s, held, nr_held);
	ww_acquire_fini(&ctx);
}

int ww_contend(void *data)
{
	struct ww_scene *s = (struct ww_scene *)data;
	int id = atomic_inc_return(&s->next_id) - 1;
	unsigned long rnd = 0x9e3779b97f4a7c15UL * (unsigned long)(id + 1);

	crew_gather(&s->crew);
	for (unsigned long r = 0; r < WW_ROUNDS; r++) {
		int order[WW_LOCKS] = { 0, 1, 2, 3 };

		/* Two or three locks in an order of this thread's own. */
		for (int i = WW_LOCKS - 1; i > 0; i--) {
			rnd = rnd * 6364136223846793005UL + 1442695040888963407UL;
			int j = (int)((rnd >> 33) % (unsigned long)(i + 1));
			int t = order[i];

			order[i] = order[j];
			order[j] = t;
		}
		ww_transaction(s, id, order, 2 + (int)((rnd >> 40) & 1));
	}
	crew_finish(&s->crew);
	return 0;
}

bool asleep(struct task_struct *t)
{
	return t && READ_ONCE(t->state) != TASK_RUNNING && !READ_ONCE(t->on_cpu);
}

/* Context id (by age) holds lock id, waits until all four hold theirs,
 * then asks for lock id + 1.  The older three wait (each asks a younger
 * holder); the youngest asks once they sleep, so that it closes the
 * cycle: asking the oldest's lock, it alone is told to back off. */
int ww_ring_member(void *data)
{
	struct ww_scene *s = (struct ww_scene *)data;
	int id = atomic_inc_return(&s->next_id) - 1;
	struct ww_acquire_ctx ctx;
	int n = READ_ONCE(s->crew.n);

	crew_gather(&s->crew);
	WRITE_ONCE(s->member[id], current);
	/* Stamps in the order of the ids: id 0 is the oldest. */
	while (atomic_read(&s->holding) != id)
		cpu_relax();
	ww_acquire_init(&ctx, &ktest_ww_class);
	if (ww_mutex_lock(&s->lock[id], &ctx))
		s->unexpected[id]++;
	atomic_inc(&s->holding);
	while (atomic_read(&s->holding) < n)
		cpu_relax();
	if (id == n - 1)
		for (int k = 0; k < n - 1; k++)
			while (!asleep(READ_ONCE(s->member[k])))
				cpu_relax();

	int next = (id + 1) % n;
	int ret = ww_mutex_lock(&s->lock[next], &ctx);

	s->ring_result[id] = ret;
	if (ret == -EDEADLK) {
		/* Back off, wait for the contended lock with nothing held,
		 * then take the own one again. */
		ww_mutex_unlock(&s->lock[id]);
		if (ww_mutex_lock(&s->lock[next], &ctx) || ww_mutex_lock(&s->lock[id], &ctx))
			s->unexpected[id]++;
	} else if (ret) {
		s->unexpected[id]++;
	}
	s->counter[id]++;
	ww_mutex_unlock(&s->lock[next]);
	ww_mutex_unlock(&s->lock[id]);
	ww_acquire_fini(&ctx);
	crew_finish(&s->crew);
	return 0;
}

void ww_scene_init(struct ww_scene *s, int (*fn)(void *))
{
	memset(s, 0, sizeof(*s));
	for (auto &l : s->lock)
		ww_mutex_init(&l, &ktest_ww_class);
	s->crew.fn = fn;
	s->crew.data = s;
}

void ww_mutexes_back_off_and_keep_totals(struct ktest_case *tc)
{
	static struct ww_scene s;

	if (!enough_cpus(tc, 4))
		return;

	/* The ring of four. */
	ww_scene_init(&s, ww_ring_member);
	KTEST_ASSERT(tc, crew_run(tc, &s.crew, "ktest_ww_ring", WW_LOCKS));
	for (int i = 0; i < WW_LOCKS; i++) {
		int told = i == WW_LOCKS - 1 ? -EDEADLK : 0;

		KTEST_EXPECT_EQ(tc, s.ring_result[i], told);
		KTEST_EXPECT_EQ(tc, s.counter[i], 1UL);
		KTEST_EXPECT_EQ(tc, s.unexpected[i], 0UL);
	}

	/* Random orders on every processor. */
	ww_scene_init(&s, ww_contend);
	KTEST_ASSERT(tc, crew_run(tc, &s.crew, "ktest_ww"));
	unsigned long total = 0, backoffs = 0, unexpected = 0;

	for (int i = 0; i < WW_LOCKS; i++)
		total += s.counter[i];
	for (int i = 0; i < s.crew.n; i++) {
		backoffs += s.backoffs[i];
		unexpected += s.unexpected[i];
	}
	ktest_note(tc, "%d contexts, %lu locks taken, %lu back-offs", s.crew.n, total, backoffs);
	KTEST_EXPECT_EQ(tc, unexpected, 0UL);
	/* Each transaction moved the counters of the locks it held, and
	 * every transaction held all it asked for. */
	unsigned long want = 0;

	for (int id = 0; id < s.crew.n; id++) {
		unsigned long rnd = 0x9e3779b97f4a7c15UL * (unsigned long)(id + 1);

		for (unsigned long r = 0; r < WW_ROUNDS; r++) {
			for (int i = WW_LOCKS - 1; i > 0; i--)
				rnd = rnd * 6364136223846793005UL + 1442695040888963407UL;
			want += 2 + ((rnd >> 40) & 1);
		}
	}
	KTEST_EXPECT_EQ(tc, total, want);
}

/* ---------------------------------------------------------------------
 * Priority inheritance along a chain of three owners on three processors
 * --------------------------------------------------------------------- */

constexpr int CHAIN = 3;

struct chain_scene {
	struct mutex lock[CHAIN];
	struct task_struct *owner[CHAIN], *waiter;
	/* Owner i holds lock i and waits for lock i + 1; the last one
	 * holds its lock until released. */
	bool holding[CHAIN];
	bool release;
	int prio_after_release[CHAIN];
	bool released[CHAIN];
	bool waiter_done;
};

int chain_owner(void *data)
{
	struct chain_scene *s = (struct chain_scene *)data;
	int i = -1;

	for (int k = 0; k < CHAIN; k++)
		if (s->owner[k] == current)
			i = k;
	mutex_lock(&s->lock[i]);
	WRITE_ONCE(s->holding[i], true);
	if (i + 1 < CHAIN) {
		/* Blocks until the owner after it has let go. */
		mutex_lock(&s->lock[i + 1]);
		mutex_unlock(&s->lock[i + 1]);
	} else {
		while (!READ_ONCE(s->release))
			cpu_relax();
	}
	mutex_unlock(&s->lock[i]);
	WRITE_ONCE(s->prio_after_release[i], current->prio);
	smp_store_release(&s->released[i], true);
	ktest_sleep_until_stopped();
	return 0;
}

int chain_waiter(void *data)
{
	struct chain_scene *s = (struct chain_scene *)data;

	mutex_lock(&s->lock[0]);
	mutex_unlock(&s->lock[0]);
	WRITE_ONCE(s->waiter_done, true);
	ktest_sleep_until_stopped();
	return 0;
}

struct task_struct *chain_thread(int (*fn)(void *), void *data, unsigned int cpu, int policy,
				 int prio, const char *name)
{
	struct sched_param sp = { .sched_priority = prio };
	struct task_struct *t = kthread_create(fn, data, "%s/%u", name, cpu);

	if (IS_ERR(t))
		return nullptr;
	get_task_struct(t);
	kthread_bind(t, cpu);
	if (sched_setscheduler_nocheck(t, policy, &sp)) {
		kthread_stop(t);
		put_task_struct(t);
		return nullptr;
	}
	return t;
}

bool blocked_on_rt_mutex(struct task_struct *t)
{
	return READ_ONCE(t->pi_blocked_on) != nullptr;
}

template <typename Cond> bool settle(Cond cond)
{
	for (long i = 0; i < 10000000; i++) {
		if (cond())
			return true;
		cpu_relax();
	}
	return cond();
}

void chain_of_three_owners_inherits_the_top_priority(struct ktest_case *tc)
{
	static struct chain_scene s;
	/* Owners: FIFO 10 on CPU 1, fair on CPU 2, FIFO 20 on CPU 3; the
	 * waiter FIFO 90 on CPU 0. */
	static const struct {
		int policy, prio, kernel_prio;
	} own[CHAIN] = { { SCHED_FIFO, 10, 89 }, { SCHED_NORMAL, 0, 120 }, { SCHED_FIFO, 20, 79 } };
	const int top = MAX_RT_PRIO - 1 - 90;

	if (!enough_cpus(tc, 4))
		return;
	memset(&s, 0, sizeof(s));
	for (auto &l : s.lock)
		mutex_init(&l);
	for (int i = CHAIN - 1; i >= 0; i--) {
		s.owner[i] = chain_thread(chain_owner, &s, (unsigned int)(i + 1), own[i].policy,
					  own[i].prio, "ktest_chain");
		KTEST_ASSERT(tc, s.owner[i]);
	}
	s.waiter = chain_thread(chain_waiter, &s, 0, SCHED_FIFO, 90, "ktest_chain_top");
	KTEST_ASSERT(tc, s.waiter);

	/* The last owner first, each next one once the one after it holds
	 * its lock and the one before is blocked on it. */
	for (int i = CHAIN - 1; i >= 0; i--) {
		wake_up_process(s.owner[i]);
		KTEST_ASSERT(tc, settle([&] { return READ_ONCE(s.holding[i]); }));
		if (i + 1 < CHAIN)
			KTEST_ASSERT(tc, settle([&] { return blocked_on_rt_mutex(s.owner[i]); }));
	}
	wake_up_process(s.waiter);
	KTEST_ASSERT(tc, settle([&] { return READ_ONCE(s.owner[CHAIN - 1]->prio) == top; }));

	/* While the top waiter waits, every owner of the chain runs at its
	 * priority, each keeping its own normal one. */
	KTEST_EXPECT(tc, blocked_on_rt_mutex(s.waiter));
	for (int i = 0; i < CHAIN; i++) {
		KTEST_EXPECT_EQ(tc, READ_ONCE(s.owner[i]->prio), top);
		KTEST_EXPECT_EQ(tc, s.owner[i]->normal_prio, own[i].kernel_prio);
	}

	WRITE_ONCE(s.release, true);
	KTEST_EXPECT(tc, settle([&] { return READ_ONCE(s.waiter_done); }));
	for (int i = 0; i < CHAIN; i++) {
		/* The top waiter may run before owner 0 has noted its priority. */
		KTEST_ASSERT(tc, settle([&] { return smp_load_acquire(&s.released[i]); }));
		KTEST_EXPECT_EQ(tc, READ_ONCE(s.prio_after_release[i]), own[i].kernel_prio);
		KTEST_EXPECT_EQ(tc, READ_ONCE(s.owner[i]->prio), own[i].kernel_prio);
	}
	for (auto *t : s.owner)
		ktest_thread_stop(t);
	ktest_thread_stop(s.waiter);
}

struct ktest_case locking_smp_cases[] = {
	KTEST_CASE(every_lock_kind_keeps_exact_totals),
	KTEST_CASE(ww_mutexes_back_off_and_keep_totals),
	KTEST_CASE(chain_of_three_owners_inherits_the_top_priority),
};

} // namespace

KTEST_SUITE(locking_smp, locking_smp_cases);
