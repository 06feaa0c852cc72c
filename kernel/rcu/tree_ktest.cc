/* In-kernel suite rcu, on one processor: readers preempted by a FIFO task
 * or blocked on a sleeping spinlock hold the grace period up; lazy frees;
 * callback batches and floods; grace periods across the counter's zero;
 * the polling wait; the barrier; a callback queued on a disabled list;
 * the threads' policies.
 *
 * Nothing here waits for time: a FIFO 1 helper yields until the state it
 * waits for is reached, the RCU threads (also FIFO 1) taking turns with
 * it, so cases assert order, never speed. */
#include <tarel/completion.h>
#include <tarel/err.h>
#include <tarel/irqflags.h>
#include <tarel/kernel.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/mutex.h>
#include <tarel/rcupdate.h>
#include <tarel/sched.h>
#include <tarel/sched/types.h>
#include <tarel/slab.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>
#include <tarel/vmalloc.h>

#include "../../mm/slab.h"
#include "rcu_ktest.h"
#include "tree.h"

static struct rcu_node *my_preempt_leaf(void)
{
	return per_cpu_ptr(&rcu_preempt_data, 0)->mynode;
}

/* ---- A reader preempted by a FIFO task ---- */

struct preempted_case {
	struct task_struct *reader;
	struct marked_cb cb;
	struct completion w_go, w_resume;
	struct helper w, h;
	bool held_up, reader_is_gp_tasks, cb_pending_seen_by_w;
};

static int watcher_fn(void *arg)
{
	struct preempted_case *pc = (struct preempted_case *)arg;
	struct rcu_node *leaf = my_preempt_leaf();

	/* The grace period started and waits on the reader alone. */
	pc->held_up = yield_until([&] {
		return rcu_gp_in_progress(&rcu_preempt_state) && READ_ONCE(leaf->qsmask) == 0 &&
		       READ_ONCE(leaf->gp_tasks) == &pc->reader->rcu_node_entry &&
		       READ_ONCE(rcu_preempt_state.gp_state) == RCU_GP_WAIT_FQS;
	});
	complete(&pc->w_resume);
	return 0;
}

static int writer_fn(void *arg)
{
	struct preempted_case *pc = (struct preempted_case *)arg;

	wait_for_completion(&pc->w_go);
	call_rcu(&pc->cb.head, marked_cb_fn);
	wake_up_process(pc->h.task);
	wait_for_completion(&pc->w_resume);
	pc->cb_pending_seen_by_w = !READ_ONCE(pc->cb.ran_at);
	pc->reader_is_gp_tasks = READ_ONCE(my_preempt_leaf()->gp_tasks) ==
				 &pc->reader->rcu_node_entry;
	return 0;
}

static void preempted_reader_holds_the_grace_period(struct ktest_case *tc)
{
	static struct preempted_case pc;
	int unlocked_at;

	memset(&pc, 0, sizeof(pc));
	pc.reader = current;
	marked_cb_init(&pc.cb);
	init_completion(&pc.w_go);
	init_completion(&pc.w_resume);
	synchronize_rcu();

	/* The writer waits for its cue; the watcher starts when the writer
	 * wakes it. */
	KTEST_ASSERT(tc, create_helper(&pc.w, "rcu_writer", 10, writer_fn, &pc));
	KTEST_ASSERT(tc, create_helper(&pc.h, "rcu_watch", 1, watcher_fn, &pc));
	wake_up_process(pc.w.task);

	rcu_read_lock();
	complete(&pc.w_go); /* the writer preempts this reader here */
	KTEST_EXPECT(tc, current->rcu_read_unlock_special.b.blocked);
	unlocked_at = tick_event();
	rcu_read_unlock();
	wait_for_completion(&pc.cb.done);
	wait_for_completion(&pc.w.exited);
	wait_for_completion(&pc.h.exited);

	KTEST_EXPECT(tc, pc.held_up);
	KTEST_EXPECT(tc, pc.cb_pending_seen_by_w);
	KTEST_EXPECT(tc, pc.reader_is_gp_tasks);
	KTEST_EXPECT(tc, pc.cb.ran_at > unlocked_at);
	KTEST_EXPECT(tc, list_empty(&current->rcu_node_entry));
	KTEST_EXPECT(tc, !current->rcu_read_unlock_special.s);
}

/* ---- A FIFO task blocked on a sleeping spinlock ---- */

struct lock_case {
	spinlock_t lock;
	struct helper f;
	bool queued;
	int released_at;
};

static int locker_fn(void *arg)
{
	struct lock_case *lc = (struct lock_case *)arg;

	spin_lock(&lc->lock);
	spin_unlock(&lc->lock);
	lc->released_at = tick_event();
	return 0;
}

static void spinlock_waiter_is_a_blocked_reader(struct ktest_case *tc)
{
	static struct lock_case lc;
	struct marked_cb cb;

	memset(&lc, 0, sizeof(lc));
	spin_lock_init(&lc.lock);
	marked_cb_init(&cb);
	synchronize_rcu();

	KTEST_ASSERT(tc, create_helper(&lc.f, "rcu_locker", 10, locker_fn, &lc));
	ktest_log_start();
	spin_lock(&lc.lock);
	/* The FIFO locker runs at once and blocks on the lock. */
	wake_up_process(lc.f.task);
	lc.queued = lc.f.task->rcu_read_unlock_special.b.blocked &&
		    !list_empty(&lc.f.task->rcu_node_entry);
	call_rcu(&cb.head, marked_cb_fn);
	spin_unlock(&lc.lock);
	wait_for_completion(&cb.done);
	wait_for_completion(&lc.f.exited);
	ktest_log_stop();

	KTEST_EXPECT(tc, lc.queued);
	KTEST_EXPECT(tc, lc.released_at && cb.ran_at > lc.released_at);
	KTEST_EXPECT(tc, !ktest_log_has("kernel/rcu/tree_plugin.cc"));
}

/* ---- Lazy frees ---- */

struct lazy_obj {
	char before[24];
	struct rcu_head rh;
	char after[16];
};
static_assert(offsetof(struct lazy_obj, rh) == 24, "head at offset 24");

static void kfree_rcu_frees_without_a_call(struct ktest_case *tc)
{
	struct kmem_cache *s = kmem_cache_create("rcu_lazy", sizeof(struct lazy_obj), 0,
						 SLABF_NOLEAKTRACE, NULL);
	struct rcu_data *rdp;
	struct lazy_obj *o;
	long lazy_before, lazy_after;

	KTEST_ASSERT(tc, s != NULL);
	o = (struct lazy_obj *)kmem_cache_alloc(s, GFP_KERNEL);
	KTEST_ASSERT(tc, o != NULL);

	migrate_disable();
	rdp = this_cpu_ptr(&rcu_preempt_data);
	lazy_before = READ_ONCE(rdp->cblist.len_lazy);
	kfree_rcu(o, rh);
	lazy_after = READ_ONCE(rdp->cblist.len_lazy);
	migrate_enable();
	KTEST_EXPECT_EQ(tc, lazy_after, lazy_before + 1);
	/* The offset stands where a function would. */
	KTEST_EXPECT_EQ(tc, (unsigned long)o->rh.func, 24UL);

	rcu_barrier();
	mutex_lock(&slab_mutex);
	KTEST_EXPECT_EQ(tc, shutdown_cache(s), 0);
	mutex_unlock(&slab_mutex);
}

/* ---- Batches ---- */

struct batch_cb {
	struct rcu_head head;
	unsigned int loops;
	int runs;
	bool set_resched;
};

static atomic_t batch_left;
static struct completion batch_done;

static void batch_cb_fn(struct rcu_head *head)
{
	struct batch_cb *b = container_of(head, struct batch_cb, head);

	b->loops = __this_cpu_read(rcu_cpu_kthread_loops);
	b->runs++;
	if (b->set_resched)
		set_tsk_need_resched(current);
	if (atomic_dec_and_test(&batch_left))
		complete(&batch_done);
}

/* Queues n callbacks with interrupts off, so that they become ready
 * together, and waits for them all. */
static void run_batch(struct batch_cb *cbs, int n)
{
	unsigned long flags;

	atomic_set(&batch_left, n);
	init_completion(&batch_done);
	local_irq_save(flags);
	for (int i = 0; i < n; i++)
		call_rcu(&cbs[i].head, batch_cb_fn);
	local_irq_restore(flags);
	wait_for_completion(&batch_done);
}

static void batches_give_way_only_to_a_reschedule(struct ktest_case *tc)
{
	static struct batch_cb cbs[25];

	synchronize_rcu();
	memset(cbs, 0, sizeof(cbs));
	run_batch(cbs, 25);
	for (int i = 0; i < 25; i++) {
		KTEST_EXPECT_EQ(tc, cbs[i].runs, 1);
		KTEST_EXPECT_EQ(tc, cbs[i].loops, cbs[0].loops);
	}

	memset(cbs, 0, sizeof(cbs));
	for (int i = 2; i < 25; i++)
		cbs[i].set_resched = true;
	run_batch(cbs, 25);
	for (int i = 0; i < 10; i++)
		KTEST_EXPECT_EQ(tc, cbs[i].loops, cbs[0].loops);
	KTEST_EXPECT(tc, cbs[10].loops != cbs[9].loops);
	for (int i = 0; i < 25; i++)
		KTEST_EXPECT_EQ(tc, cbs[i].runs, 1);
}

#define FLOOD 20000

static void flood_lifts_the_batch_limit(struct ktest_case *tc)
{
	struct batch_cb *cbs = (struct batch_cb *)vzalloc(FLOOD * sizeof(*cbs));
	long blimit_after_flood, blimit_at_end;
	struct rcu_data *rdp = per_cpu_ptr(&rcu_preempt_data, 0);

	KTEST_ASSERT(tc, cbs != NULL);
	synchronize_rcu();
	atomic_set(&batch_left, FLOOD);
	init_completion(&batch_done);
	/* Inside a read section: once a grace period starts, this reader
	 * holds it while the flood goes on. */
	rcu_read_lock();
	for (int i = 0; i < FLOOD; i++) {
		call_rcu(&cbs[i].head, batch_cb_fn);
		/* Lets the grace-period thread start the grace period the
		 * flood asks for. */
		cond_resched();
	}
	blimit_after_flood = READ_ONCE(rdp->blimit);
	rcu_read_unlock();
	wait_for_completion(&batch_done);
	rcu_barrier();
	blimit_at_end = READ_ONCE(rdp->blimit);

	KTEST_EXPECT_EQ(tc, blimit_after_flood, LONG_MAX);
	KTEST_EXPECT_EQ(tc, blimit_at_end, blimit);
	int bad = 0;
	for (int i = 0; i < FLOOD; i++)
		bad += cbs[i].runs != 1;
	KTEST_EXPECT_EQ(tc, bad, 0);
	vfree(cbs);
}

/* ---- Grace periods ---- */

static void grace_periods_pass_through_zero(struct ktest_case *tc)
{
	long before = (long)READ_ONCE(rcu_preempt_state.gp_seq);
	int n = 0;

	while ((long)READ_ONCE(rcu_preempt_state.gp_seq) < 0 && n < 400) {
		synchronize_rcu();
		n++;
	}
	ktest_note(tc, "gp_seq %ld -> %ld after %d grace periods", before,
		   (long)READ_ONCE(rcu_preempt_state.gp_seq), n);
	KTEST_EXPECT(tc, (long)READ_ONCE(rcu_preempt_state.gp_seq) >= 0);
	/* And on after the wrap. */
	for (int i = 0; i < 3; i++) {
		unsigned long s = get_state_synchronize_rcu();
		synchronize_rcu();
		KTEST_EXPECT(tc, rcu_seq_done(&rcu_preempt_state.gp_seq, s));
	}
}

static void cond_synchronize_after_a_grace_period_does_not_wait(struct ktest_case *tc)
{
	unsigned long cookie = get_state_synchronize_rcu();
	unsigned long switches;

	synchronize_rcu();
	/* A wait would be a voluntary switch; a preemption by the tick meanwhile
	 * (a busy host bunches ticks) is not the call's doing. */
	switches = current->nvcsw;
	cond_synchronize_rcu(cookie);
	KTEST_EXPECT_EQ(tc, current->nvcsw, switches);

	/* A fresh cookie still waits. */
	cookie = get_state_synchronize_rcu();
	cond_synchronize_rcu(cookie);
	KTEST_EXPECT(tc, rcu_seq_done(&rcu_preempt_state.gp_seq, cookie));
}

static int barrier_runs;

static void count_cb(struct rcu_head *head)
{
	__atomic_add_fetch(&barrier_runs, 1, __ATOMIC_SEQ_CST);
}

static void barrier_waits_for_earlier_callbacks(struct ktest_case *tc)
{
	static struct rcu_head heads[100];

	barrier_runs = 0;
	for (int i = 0; i < 100; i++)
		call_rcu(&heads[i], count_cb);
	rcu_barrier();
	KTEST_EXPECT_EQ(tc, barrier_runs, 100);

	/* The sched flavour's barrier, likewise. */
	barrier_runs = 0;
	for (int i = 0; i < 100; i++)
		call_rcu_sched(&heads[i], count_cb);
	rcu_barrier_sched();
	KTEST_EXPECT_EQ(tc, barrier_runs, 100);
}

/* A callback queued on this CPU's list while it is disabled is taken,
 * with a warning, and runs after a grace period. */
static void callback_on_a_disabled_list_still_runs(struct ktest_case *tc)
{
	static struct rcu_segcblist spare;
	struct marked_cb cb;
	struct rcu_data *rdp;
	bool enabled_after;
	long len_after;
	unsigned long flags;

	marked_cb_init(&cb);
	ktest_log_start();
	local_irq_save(flags);
	rdp = this_cpu_ptr(&rcu_preempt_data);
	rcu_segcblist_init(&spare);
	rcu_segcblist_merge(&spare, &rdp->cblist);
	rcu_segcblist_disable(&rdp->cblist);
	call_rcu(&cb.head, marked_cb_fn);
	enabled_after = rcu_segcblist_is_enabled(&rdp->cblist);
	len_after = rcu_segcblist_n_cbs(&rdp->cblist);
	rcu_segcblist_merge(&rdp->cblist, &spare);
	local_irq_restore(flags);
	wait_for_completion(&cb.done);
	ktest_log_stop();

	KTEST_EXPECT(tc, enabled_after);
	KTEST_EXPECT_EQ(tc, len_after, 1L);
	KTEST_EXPECT(tc, ktest_log_has("kernel/rcu/tree.cc"));
	KTEST_EXPECT(tc, cb.ran_at > 0);
}

/* ---- Readers preempted by a FIFO hog against a writer ---- */

#define TORTURE_OBJS 32
#define TORTURE_UPDATES 3000
#define TORTURE_READERS 3

enum { OBJ_FREE = 0, OBJ_LIVE = 0x11fe, OBJ_RETIRED = 0xdead };

struct torture_obj {
	int state;
	struct rcu_head rh;
};

struct torture {
	struct torture_obj objs[TORTURE_OBJS];
	struct torture_obj *cur;
	bool stop;
	int bad_reads;
	long reads, hog_runs, freed;
	struct helper readers[TORTURE_READERS];
	struct helper hog;
};

static struct torture tt;

static void torture_free(struct rcu_head *rh)
{
	struct torture_obj *o = container_of(rh, struct torture_obj, rh);

	if (o->state != OBJ_RETIRED)
		tt.bad_reads++;
	WRITE_ONCE(o->state, OBJ_FREE);
	tt.freed++;
}

/* Each wake-up preempts whichever reader woke it, inside its section. */
static int torture_hog(void *arg)
{
	for (;;) {
		set_current_state(TASK_INTERRUPTIBLE);
		if (READ_ONCE(tt.stop))
			break;
		schedule();
		tt.hog_runs++;
	}
	__set_current_state(TASK_RUNNING);
	return 0;
}

static int torture_reader(void *arg)
{
	unsigned long n = (unsigned long)arg;

	while (!READ_ONCE(tt.stop)) {
		rcu_read_lock();
		struct torture_obj *p = rcu_dereference(tt.cur);
		if (READ_ONCE(p->state) != OBJ_LIVE && READ_ONCE(p->state) != OBJ_RETIRED)
			tt.bad_reads++;
		if (++n % 3 == 0)
			wake_up_process(tt.hog.task); /* preempted here */
		cond_resched();
		if (READ_ONCE(p->state) != OBJ_LIVE && READ_ONCE(p->state) != OBJ_RETIRED)
			tt.bad_reads++;
		rcu_read_unlock();
		tt.reads++;
		yield();
	}
	return 0;
}

/* Readers that a FIFO task preempts inside their sections never see an
 * object whose callback ran; every retired object is freed once. */
static void preempted_readers_never_see_a_freed_object(struct ktest_case *tc)
{
	int i;

	memset(&tt, 0, sizeof(tt));
	tt.objs[0].state = OBJ_LIVE;
	tt.cur = &tt.objs[0];
	KTEST_ASSERT(tc, create_helper(&tt.hog, "rcu_hog", 5, torture_hog, NULL));
	wake_up_process(tt.hog.task);
	for (i = 0; i < TORTURE_READERS; i++) {
		tt.readers[i].fn = torture_reader;
		tt.readers[i].arg = (void *)(unsigned long)i;
		init_completion(&tt.readers[i].exited);
		tt.readers[i].task = kthread_create_on_cpu(helper_main, &tt.readers[i], 0, "rcu_reader");
		KTEST_ASSERT(tc, !IS_ERR(tt.readers[i].task));
		wake_up_process(tt.readers[i].task);
	}

	int updates = 0, next = 1;
	while (updates < TORTURE_UPDATES) {
		struct torture_obj *n = &tt.objs[next];

		next = (next + 1) % TORTURE_OBJS;
		if (READ_ONCE(n->state) != OBJ_FREE) {
			/* Every object still waits: let the readers and
			 * the grace periods run. */
			yield();
			continue;
		}
		n->state = OBJ_LIVE;
		struct torture_obj *old = tt.cur;
		rcu_assign_pointer(tt.cur, n);
		old->state = OBJ_RETIRED;
		call_rcu(&old->rh, torture_free);
		updates++;
		yield();
	}
	WRITE_ONCE(tt.stop, true);
	for (i = 0; i < TORTURE_READERS; i++)
		wait_for_completion(&tt.readers[i].exited);
	wake_up_process(tt.hog.task);
	wait_for_completion(&tt.hog.exited);
	rcu_barrier();

	ktest_note(tc, "%ld reads, %ld preemptions by the hog, %ld frees", tt.reads, tt.hog_runs,
		   tt.freed);
	KTEST_EXPECT_EQ(tc, tt.bad_reads, 0);
	KTEST_EXPECT_EQ(tc, tt.freed, (long)TORTURE_UPDATES);
	KTEST_EXPECT(tc, tt.hog_runs > 0);
}

/* The tick's bh quiescent state in kernel mode is a preemptible one:
 * reported only outside every read section, never under a running
 * reader. */
static void bh_quiescent_state_waits_for_the_reader(struct ktest_case *tc)
{
	struct rcu_data *rdp;
	unsigned long flags;
	u16 saved;
	bool owed_inside, owed_after;

	local_irq_save(flags);
	rdp = this_cpu_ptr(&rcu_preempt_data);
	saved = rdp->cpu_no_qs.s;
	rdp->cpu_no_qs.b.norm = true;
	rcu_read_lock();
	rcu_bh_qs();
	owed_inside = rdp->cpu_no_qs.b.norm;
	rcu_read_unlock();
	rcu_bh_qs();
	owed_after = rdp->cpu_no_qs.b.norm;
	rdp->cpu_no_qs.s = saved;
	local_irq_restore(flags);

	KTEST_EXPECT(tc, owed_inside);
	KTEST_EXPECT(tc, !owed_after);
}

/* ---- One CPU ---- */

struct one_cpu_case {
	struct helper w;
	int done_at;
};

static struct one_cpu_case oc;

static int one_cpu_writer(void *arg)
{
	synchronize_rcu();
	oc.done_at = tick_event();
	return 0;
}

/* A blocking caller is a sched grace period by itself on one CPU; a
 * preemptible reader may still be preempted in its section. */
static void one_cpu_sched_is_free_but_rcu_waits(struct ktest_case *tc)
{
	unsigned long sw, gp;
	int unlocked_at;

	if (num_online_cpus() > 1) {
		ktest_note(tc, "needs 1 CPU, %u online: skipped", num_online_cpus());
		return;
	}
	{
		/* No preemption by what the tick wakes meanwhile. */
		ktest_alone quiet;

		sw = current->nvcsw + current->nivcsw;
		gp = READ_ONCE(rcu_sched_state.gp_seq);
		synchronize_sched();
		KTEST_EXPECT_EQ(tc, current->nvcsw + current->nivcsw, sw);
		KTEST_EXPECT_EQ(tc, READ_ONCE(rcu_sched_state.gp_seq), gp);
	}

	memset(&oc, 0, sizeof(oc));
	KTEST_ASSERT(tc, create_helper(&oc.w, "rcu_sync_writer", 10, one_cpu_writer, NULL));
	rcu_read_lock();
	wake_up_process(oc.w.task); /* preempts this reader */
	preempt_self_times(1000);
	KTEST_EXPECT_EQ(tc, READ_ONCE(oc.done_at), 0);
	unlocked_at = tick_event();
	rcu_read_unlock();
	wait_for_completion(&oc.w.exited);
	KTEST_EXPECT(tc, oc.done_at > unlocked_at);
}

/* ---- The threads ---- */

static bool fifo_at(struct task_struct *t, int prio)
{
	return t && t->policy == SCHED_FIFO && (int)t->rt_priority == prio;
}

static void threads_run_fifo_at_kthread_prio(struct ktest_case *tc)
{
	struct rcu_node *leaf = my_preempt_leaf();
	struct task_struct *rcuc = per_cpu(rcu_cpu_kthread_task, 0);
	char want[16];

	KTEST_EXPECT(tc, kthread_prio >= 1 && kthread_prio <= 99);
	KTEST_EXPECT(tc, fifo_at(rcu_preempt_state.gp_kthread, kthread_prio));
	KTEST_EXPECT(tc, fifo_at(rcu_sched_state.gp_kthread, kthread_prio));
	KTEST_EXPECT(tc, fifo_at(rcuc, kthread_prio));
	KTEST_EXPECT(tc, fifo_at(leaf->boost_kthread_task, kthread_prio));
	KTEST_EXPECT(tc, rcu_preempt_state.gp_kthread &&
			 !strcmp(rcu_preempt_state.gp_kthread->comm, "rcu_preempt"));
	KTEST_EXPECT(tc, rcu_sched_state.gp_kthread &&
			 !strcmp(rcu_sched_state.gp_kthread->comm, "rcu_sched"));
	KTEST_EXPECT(tc, rcuc && !strcmp(rcuc->comm, "rcuc/0"));
	snprintf(want, sizeof(want), "rcub/%d", (int)(leaf - &rcu_preempt_state.node[0]));
	KTEST_EXPECT(tc, leaf->boost_kthread_task && !strcmp(leaf->boost_kthread_task->comm, want));
	/* The preemptible flavour comes first. */
	KTEST_EXPECT(tc, list_first_entry(&rcu_struct_flavors, struct rcu_state, flavors) ==
			 &rcu_preempt_state);
}

static struct ktest_case rcu_cases[] = {
	KTEST_CASE(threads_run_fifo_at_kthread_prio),
	/* First: the cases after it run with the counter past zero. */
	KTEST_CASE(grace_periods_pass_through_zero),
	KTEST_CASE(preempted_reader_holds_the_grace_period),
	KTEST_CASE(spinlock_waiter_is_a_blocked_reader),
	KTEST_CASE(kfree_rcu_frees_without_a_call),
	KTEST_CASE(batches_give_way_only_to_a_reschedule),
	KTEST_CASE(flood_lifts_the_batch_limit),
	KTEST_CASE(cond_synchronize_after_a_grace_period_does_not_wait),
	KTEST_CASE(barrier_waits_for_earlier_callbacks),
	KTEST_CASE(callback_on_a_disabled_list_still_runs),
	KTEST_CASE(bh_quiescent_state_waits_for_the_reader),
	KTEST_CASE(one_cpu_sched_is_free_but_rcu_waits),
	KTEST_CASE(preempted_readers_never_see_a_freed_object),
};
KTEST_SUITE(rcu, rcu_cases);
