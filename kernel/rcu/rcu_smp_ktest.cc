/* In-kernel suite "rcu_smp", on four processors: readers on three
 * processors against an updater on the fourth never see an object whose
 * callback ran (freed objects are poisoned), and no grace period that
 * began inside a read section ends before it; with every processor busy
 * passing quiescent states, each grace period ends through the
 * processors' own reports, the forcing scan reporting none of them;
 * rcu_barrier waits for the callbacks queued on every processor.
 *
 * Nothing here judges time: the cases count reads, reports and callbacks.
 * Each worker is a thread bound to its processor. */
#include <tarel/atomic.h>
#include <tarel/completion.h>
#include <tarel/cpumask.h>
#include <tarel/delay.h>
#include <tarel/jiffies.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/rcupdate.h>
#include <tarel/sched.h>
#include <tarel/smp.h>
#include <tarel/string.h>

#include <asm/hardirq.h>

#include "tree.h"

namespace {

constexpr unsigned int CPUS = 4;

bool four_cpus(struct ktest_case *tc)
{
	for (unsigned int cpu = 0; cpu < CPUS; cpu++) {
		if (!cpu_online(cpu)) {
			ktest_note(tc, "needs CPUs 0-%u online: skipped", CPUS - 1);
			return false;
		}
	}
	return true;
}

/* ---- Readers against an updater ---- */

constexpr int OBJS = 512;
constexpr long REPLACEMENTS = 10000;
constexpr long MAX_REPLACEMENTS = 10 * REPLACEMENTS;
constexpr long HELD_PER_READER = 4;

enum : unsigned long {
	OBJ_FREE = 0x6b6b6b6b6b6b6b6bUL, /* the poison a freed object carries */
	OBJ_LIVE = 0x11,
	OBJ_RETIRED = 0x22,
};

struct obj {
	unsigned long state;
	unsigned long serial;
	struct rcu_head rh;
};

struct replace_case {
	struct obj objs[OBJS];
	struct obj *cur;
	bool stop;
	atomic_t started;
	long freed;
	/* Per reader processor: reads, objects seen freed, sections a
	 * whole grace period fitted in, and sections held. */
	long reads[CPUS], bad[CPUS], gp_inside[CPUS], held[CPUS];
};

struct replace_case rc;

bool readable(const struct obj *p)
{
	unsigned long s = READ_ONCE(p->state);

	return s == OBJ_LIVE || s == OBJ_RETIRED;
}

/* Whether a grace period that started after the value started_after is
 * in progress and waits for this CPU. */
bool gp_waits_on_this_cpu(struct rcu_data *rdp, unsigned long started_after)
{
	unsigned long seq = READ_ONCE(rcu_preempt_state.gp_seq);

	return rcu_seq_state(seq) && rcu_seq_ctr(seq) > rcu_seq_ctr(started_after) &&
	       (READ_ONCE(rdp->mynode->qsmask) & rdp->grpmask);
}

/* Every HOLD_EVERY-th section of a reader is held through three of this
 * processor's timer interrupts (each a chance to report a quiescent state,
 * or to be preempted by the threads that report), reading its object all
 * along while the updater retires it and grace periods go by: a callback
 * run before a grace period that covers the section poisons the object
 * under the reader's eyes.  Such a section counts as held when a grace
 * period begun inside it waited for this processor.  The others are
 * short. */
constexpr long HOLD_EVERY = 32;

int reader(void *data)
{
	unsigned int cpu = (unsigned int)(unsigned long)data;
	struct rcu_data *rdp = this_cpu_ptr(&rcu_preempt_data);

	atomic_inc(&rc.started);
	while (!READ_ONCE(rc.stop)) {
		bool hold = rc.reads[cpu] % HOLD_EVERY == 0;

		rcu_read_lock();
		/* A grace period that starts from here on cannot end before
		 * the section does. */
		unsigned long entry = READ_ONCE(rcu_preempt_state.gp_seq);
		unsigned long full_gp = rcu_seq_snap(&rcu_preempt_state.gp_seq);
		struct obj *p = rcu_dereference(rc.cur);
		bool ok = readable(p);

		for (int i = 0; i < 16 && ok; i++) {
			for (int j = 0; j < 64; j++)
				cpu_relax();
			ok = readable(p);
		}
		if (hold) {
			unsigned long irqs = READ_ONCE(per_cpu(irq_stat, cpu).apic_timer_irqs);
			bool waited = false;

			while (ok && READ_ONCE(per_cpu(irq_stat, cpu).apic_timer_irqs) - irqs < 3) {
				cpu_relax();
				ok = readable(p);
				waited = waited || gp_waits_on_this_cpu(rdp, entry);
			}
			if (waited)
				rc.held[cpu]++;
		}
		if (rcu_seq_done(&rcu_preempt_state.gp_seq, full_gp))
			rc.gp_inside[cpu]++;
		rcu_read_unlock();
		if (!ok)
			rc.bad[cpu]++;
		rc.reads[cpu]++;
		if (!(rc.reads[cpu] & 255))
			cond_resched();
	}
	ktest_sleep_until_stopped();
	return 0;
}

bool every_reader_held()
{
	for (unsigned int cpu = 1; cpu < CPUS; cpu++)
		if (READ_ONCE(rc.held[cpu]) < HELD_PER_READER)
			return false;
	return true;
}

void poison_and_free(struct rcu_head *rh)
{
	struct obj *o = container_of(rh, struct obj, rh);

	if (o->state != OBJ_RETIRED)
		rc.bad[0]++;
	WRITE_ONCE(o->state, (unsigned long)OBJ_FREE);
	rc.freed++;
}

void readers_never_see_a_freed_object(struct ktest_case *tc)
{
	struct task_struct *readers[CPUS] = {};

	if (!four_cpus(tc))
		return;
	memset(&rc, 0, sizeof(rc));
	for (auto &o : rc.objs)
		o.state = OBJ_FREE;
	rc.objs[0].state = OBJ_LIVE;
	rc.cur = &rc.objs[0];
	for (unsigned int cpu = 1; cpu < CPUS; cpu++) {
		readers[cpu] = ktest_thread_on(cpu, reader, (void *)(unsigned long)cpu, "ktest_rcu_reader");
		KTEST_ASSERT(tc, readers[cpu]);
	}
	while (atomic_read(&rc.started) < (int)CPUS - 1)
		cond_resched();

	/* The updater: this thread, on CPU 0.  It goes on past the count
	 * until every reader has held sections through grace periods, up to
	 * a limit that a sound kernel never reaches. */
	int next = 1;
	long done = 0;

	while (done < REPLACEMENTS || (!every_reader_held() && done < MAX_REPLACEMENTS)) {
		struct obj *n = &rc.objs[next];

		next = (next + 1) % OBJS;
		if (READ_ONCE(n->state) != OBJ_FREE) {
			/* Every object waits for its grace period. */
			schedule_timeout_uninterruptible(1);
			continue;
		}
		n->serial = (unsigned long)done;
		WRITE_ONCE(n->state, (unsigned long)OBJ_LIVE);
		struct obj *old = rc.cur;

		rcu_assign_pointer(rc.cur, n);
		WRITE_ONCE(old->state, (unsigned long)OBJ_RETIRED);
		call_rcu(&old->rh, poison_and_free);
		done++;
	}
	WRITE_ONCE(rc.stop, true);
	for (unsigned int cpu = 1; cpu < CPUS; cpu++)
		ktest_thread_stop(readers[cpu]);
	rcu_barrier();

	long reads = 0, bad = 0, gp_inside = 0, held = 0;

	for (unsigned int cpu = 0; cpu < CPUS; cpu++) {
		reads += rc.reads[cpu];
		bad += rc.bad[cpu];
		gp_inside += rc.gp_inside[cpu];
		held += rc.held[cpu];
		if (cpu)
			KTEST_EXPECT_GE(tc, rc.held[cpu], HELD_PER_READER);
	}
	ktest_note(tc, "%ld replacements, %ld reads on CPUs 1-3 (%ld held through grace periods), "
		   "%ld frees", done, reads, held, rc.freed);
	KTEST_EXPECT_EQ(tc, bad, 0L);
	KTEST_EXPECT_EQ(tc, gp_inside, 0L);
	KTEST_EXPECT_EQ(tc, rc.freed, done);
}

/* ---- Quiescent states reported by each processor itself ---- */

constexpr int GRACE_PERIODS = 20;

struct busy_case {
	bool stop;
	atomic_t started;
	unsigned long loops[CPUS];
};

struct busy_case bc;

/* Never idle, never in a read section at a tick for long: its tick
 * notes the quiescent state and its own processing reports it. */
int busy_resched(void *data)
{
	unsigned int cpu = (unsigned int)(unsigned long)data;

	atomic_inc(&bc.started);
	while (!READ_ONCE(bc.stop)) {
		cond_resched();
		bc.loops[cpu]++;
	}
	ktest_sleep_until_stopped();
	return 0;
}

void grace_periods_end_through_each_processors_report(struct ktest_case *tc)
{
	struct task_struct *busy[CPUS] = {};
	unsigned long before[CPUS];
	unsigned long saved_jtsq = jiffies_till_sched_qs;

	if (!four_cpus(tc))
		return;
	memset(&bc, 0, sizeof(bc));
	/* The scan's rule for processors slow to report would otherwise
	 * step in after a tenth of a second, a span a loaded host can
	 * stretch a grace period past: it stays out of this case, so that
	 * only a wrong report by the scan counts. */
	WRITE_ONCE(jiffies_till_sched_qs, 1000UL * HZ);
	for (unsigned int cpu = 0; cpu < CPUS; cpu++) {
		busy[cpu] = ktest_thread_on(cpu, busy_resched, (void *)(unsigned long)cpu, "ktest_rcu_busy");
		KTEST_ASSERT(tc, busy[cpu]);
	}
	while (atomic_read(&bc.started) < (int)CPUS)
		cond_resched();
	/* A grace period already under way may have found a processor idle
	 * before its busy thread started: only those begun after count. */
	synchronize_rcu();
	for (unsigned int cpu = 0; cpu < CPUS; cpu++)
		before[cpu] = READ_ONCE(per_cpu(rcu_preempt_data, cpu).fqs_reported);
	unsigned long gp_before = READ_ONCE(rcu_preempt_state.gp_seq);

	for (int i = 0; i < GRACE_PERIODS; i++)
		synchronize_rcu();

	unsigned long forced = 0;

	for (unsigned int cpu = 0; cpu < CPUS; cpu++)
		forced += READ_ONCE(per_cpu(rcu_preempt_data, cpu).fqs_reported) - before[cpu];
	unsigned long gps = rcu_seq_ctr(READ_ONCE(rcu_preempt_state.gp_seq)) - rcu_seq_ctr(gp_before);

	WRITE_ONCE(bc.stop, true);
	for (auto *t : busy)
		ktest_thread_stop(t);
	WRITE_ONCE(jiffies_till_sched_qs, saved_jtsq);

	ktest_note(tc, "%lu grace periods, %lu quiescent states reported by the forcing scan", gps,
		   forced);
	KTEST_EXPECT_GE(tc, gps, (unsigned long)GRACE_PERIODS);
	KTEST_EXPECT_EQ(tc, forced, 0UL);
	for (unsigned int cpu = 0; cpu < CPUS; cpu++)
		KTEST_EXPECT_GT(tc, bc.loops[cpu], 0UL);
}

/* ---- The barrier waits for every processor's callbacks ---- */

constexpr int CBS_PER_CPU = 100;

struct barrier_case {
	struct rcu_head heads[CPUS][CBS_PER_CPU];
	atomic_t ran, queued;
};

struct barrier_case brc;

void slow_cb(struct rcu_head *rh)
{
	/* Slowed away from the barrier's own processor, so that a barrier
	 * that missed another processor's list returns first. */
	if (raw_smp_processor_id() != 0)
		udelay(100);
	atomic_inc(&brc.ran);
}

int queue_callbacks(void *data)
{
	unsigned int cpu = (unsigned int)(unsigned long)data;

	for (int i = 0; i < CBS_PER_CPU; i++)
		call_rcu(&brc.heads[cpu][i], slow_cb);
	atomic_inc(&brc.queued);
	ktest_sleep_until_stopped();
	return 0;
}

void barrier_waits_for_every_processors_callbacks(struct ktest_case *tc)
{
	struct task_struct *q[CPUS] = {};

	if (!four_cpus(tc))
		return;
	memset(&brc, 0, sizeof(brc));
	for (unsigned int cpu = 0; cpu < CPUS; cpu++) {
		q[cpu] = ktest_thread_on(cpu, queue_callbacks, (void *)(unsigned long)cpu, "ktest_rcu_queue");
		KTEST_ASSERT(tc, q[cpu]);
	}
	while (atomic_read(&brc.queued) < (int)CPUS)
		cond_resched();
	rcu_barrier();
	int ran = atomic_read(&brc.ran);

	for (auto *t : q)
		ktest_thread_stop(t);
	KTEST_EXPECT_EQ(tc, ran, (int)(CPUS * CBS_PER_CPU));
}

struct ktest_case rcu_smp_cases[] = {
	KTEST_CASE(readers_never_see_a_freed_object),
	KTEST_CASE(grace_periods_end_through_each_processors_report),
	KTEST_CASE(barrier_waits_for_every_processors_callbacks),
};

} // namespace

KTEST_SUITE(rcu_smp, rcu_smp_cases);
