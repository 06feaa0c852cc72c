/* Sleepable RCU (tarel/srcu.h): each srcu_struct a domain with its own
 * grace periods, run by a delayed work item (process_srcu) on "rcu_gp".
 *
 * A grace period: scan 1 waits until the slot new readers no longer use
 * has drained (lock and unlock sums over all CPUs equal), flips srcu_idx,
 * and scan 2 waits for the other slot likewise; readers are never woken
 * or waited on, the work polls them.  Callbacks wait on per-CPU segmented
 * lists and run from each CPU's own work item.  Requests for grace
 * periods funnel from a CPU's leaf to the root through srcu_have_cbs, so
 * one request per grace period reaches the domain.
 *
 * Locks, outermost first: srcu_gp_mutex, srcu_cb_mutex, then node and
 * domain locks (sleeping spinlocks); a CPU's srcu_data lock nests inside
 * the per-CPU local lock sp_llock and inside the domain lock.  Nothing
 * here is for atomic context. */
#define MODULE_PARAM_PREFIX "srcutree."
#define pr_fmt(fmt) "rcu: " fmt

#include <tarel/bottom_half.h>
#include <tarel/bug.h>
#include <tarel/cpu.h>
#include <tarel/cpumask.h>
#include <tarel/delay.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/locallock.h>
#include <tarel/moduleparam.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/rcupdate_wait.h>
#include <tarel/srcu.h>
#include <tarel/timekeeping.h>

#include "tree.h"

#define DEFAULT_SRCU_EXP_HOLDOFF (25 * 1000) /* ns */
#define SRCU_RETRY_CHECK_DELAY 5             /* us between reader checks */
#define SRCU_INTERVAL 1                      /* jiffies between polls */

enum { SRCU_STATE_IDLE = 0, SRCU_STATE_SCAN1, SRCU_STATE_SCAN2 };

static unsigned long exp_holdoff = DEFAULT_SRCU_EXP_HOLDOFF;
static unsigned long counter_wrap_check = ULONG_MAX >> 2;

static DEFINE_LOCAL_IRQ_LOCK(sp_llock);

#define srcu_for_each_node_breadth_first(sp, snp)                                \
	for ((snp) = &(sp)->node[0]; (snp) < &(sp)->node[rcu_num_nodes]; (snp)++)

extern "C" {

static void srcu_invoke_callbacks(struct work_struct *work);
static void process_srcu(struct work_struct *work);
void srcu_reschedule(struct srcu_struct *sp, unsigned long delay);

/* Temporary: until the tick runs, no timer expires, so a delayed work
 * item with a delay would never run: the delay becomes 0, and a poll of
 * readers that are still inside first yields to them.  Goes with the
 * tick issue. */
static unsigned long srcu_delay(unsigned long delay, bool poll)
{
	if (READ_ONCE(rcu_tick_seen))
		return delay;
	if (poll)
		yield();
	return 0;
}

/* The queue of grace-period and callback work: "rcu_gp", or the system
 * queue when it could not be made, never none. */
static struct workqueue_struct *srcu_wq(void)
{
	struct workqueue_struct *wq = READ_ONCE(rcu_gp_wq);

	return wq ? wq : system_wq;
}

/* The node tree in the tree RCU's shape, and every CPU's data. */
static void init_srcu_struct_nodes(struct srcu_struct *sp, bool is_static)
{
	int levelspread[RCU_NUM_LVLS];
	struct srcu_node *snp, *snp_first;
	int cpu, i, level = 0;

	sp->level[0] = &sp->node[0];
	for (i = 1; i < rcu_num_lvls; i++)
		sp->level[i] = sp->level[i - 1] + num_rcu_lvl[i - 1];
	for (; i <= RCU_NUM_LVLS; i++)
		sp->level[i] = NULL;
	rcu_init_levelspread(levelspread, num_rcu_lvl);

	srcu_for_each_node_breadth_first(sp, snp) {
		spin_lock_init(&snp->lock);
		for (i = 0; i < (int)ARRAY_SIZE(snp->srcu_have_cbs); i++) {
			snp->srcu_have_cbs[i] = 0;
			snp->srcu_data_have_cbs[i] = 0;
		}
		snp->srcu_gp_seq_needed_exp = 0;
		snp->grplo = -1;
		snp->grphi = -1;
		if (snp == &sp->node[0]) {
			snp->srcu_parent = NULL;
			continue;
		}
		if (snp == sp->level[level + 1])
			level++;
		snp->srcu_parent =
			sp->level[level - 1] + (snp - sp->level[level]) / levelspread[level - 1];
	}

	level = rcu_num_lvls - 1;
	snp_first = sp->level[level];
	for_each_possible_cpu(cpu) {
		struct srcu_data *sdp = per_cpu_ptr(sp->sda, cpu);

		spin_lock_init(&sdp->lock);
		rcu_segcblist_init(&sdp->srcu_cblist);
		sdp->srcu_cblist_invoking = false;
		sdp->srcu_gp_seq_needed = sp->srcu_gp_seq;
		sdp->srcu_gp_seq_needed_exp = sp->srcu_gp_seq;
		sdp->mynode = &snp_first[cpu / levelspread[level]];
		for (snp = sdp->mynode; snp; snp = snp->srcu_parent) {
			if (snp->grplo < 0)
				snp->grplo = cpu;
			snp->grphi = cpu;
		}
		sdp->cpu = cpu;
		INIT_DELAYED_WORK(&sdp->work, srcu_invoke_callbacks);
		sdp->sp = sp;
		sdp->grpmask = 1UL << (cpu - sdp->mynode->grplo);
		if (is_static)
			continue;
		for (i = 0; i < 2; i++) {
			sdp->srcu_lock_count[i] = 0;
			sdp->srcu_unlock_count[i] = 0;
		}
	}
}

/* A static domain keeps its per-CPU data and the reader counts in it
 * (readers may have come before the set-up). */
static int init_srcu_struct_fields(struct srcu_struct *sp, bool is_static)
{
	mutex_init(&sp->srcu_cb_mutex);
	mutex_init(&sp->srcu_gp_mutex);
	sp->srcu_idx = 0;
	sp->srcu_gp_seq = 0;
	sp->srcu_barrier_seq = 0;
	mutex_init(&sp->srcu_barrier_mutex);
	atomic_set(&sp->srcu_barrier_cpu_cnt, 0);
	INIT_DELAYED_WORK(&sp->work, process_srcu);
	if (!is_static)
		sp->sda = (struct srcu_data __percpu *)__alloc_percpu(sizeof(struct srcu_data), 64);
	if (!sp->sda)
		return -ENOMEM;
	init_srcu_struct_nodes(sp, is_static);
	sp->srcu_gp_seq_needed_exp = 0;
	sp->srcu_last_gp_end = ktime_get_mono_fast_ns();
	/* The domain is initialised from here on. */
	smp_store_release(&sp->srcu_gp_seq_needed, 0UL);
	return 0;
}

int init_srcu_struct(struct srcu_struct *sp)
{
	spin_lock_init(&sp->lock);
	return init_srcu_struct_fields(sp, false);
}
EXPORT_SYMBOL_GPL(init_srcu_struct);

/* A static domain is set up on first use, once, whoever comes first. */
static void check_init_srcu_struct(struct srcu_struct *sp)
{
	WARN_ON_ONCE(rcu_scheduler_active == 1);
	if (!rcu_seq_state(smp_load_acquire(&sp->srcu_gp_seq_needed)))
		return;
	spin_lock(&sp->lock);
	if (!rcu_seq_state(sp->srcu_gp_seq_needed)) {
		spin_unlock(&sp->lock);
		return;
	}
	(void)init_srcu_struct_fields(sp, true);
	spin_unlock(&sp->lock);
}

static unsigned long srcu_readers_lock_idx(struct srcu_struct *sp, int idx)
{
	unsigned long sum = 0;
	int cpu;

	for_each_possible_cpu(cpu)
		sum += READ_ONCE(per_cpu_ptr(sp->sda, cpu)->srcu_lock_count[idx]);
	return sum;
}

static unsigned long srcu_readers_unlock_idx(struct srcu_struct *sp, int idx)
{
	unsigned long sum = 0;
	int cpu;

	for_each_possible_cpu(cpu)
		sum += READ_ONCE(per_cpu_ptr(sp->sda, cpu)->srcu_unlock_count[idx]);
	return sum;
}

/* Unlocks first: every unlock counted has its lock counted, so equal
 * sums mean no reader of the slot that began before is left. */
static bool srcu_readers_active_idx_check(struct srcu_struct *sp, int idx)
{
	unsigned long unlocks = srcu_readers_unlock_idx(sp, idx);

	smp_mb();
	return srcu_readers_lock_idx(sp, idx) == unlocks;
}

bool srcu_readers_active(struct srcu_struct *sp)
{
	unsigned long sum = 0;
	int cpu;

	for_each_possible_cpu(cpu) {
		struct srcu_data *sdp = per_cpu_ptr(sp->sda, cpu);

		sum += READ_ONCE(sdp->srcu_lock_count[0]);
		sum += READ_ONCE(sdp->srcu_lock_count[1]);
		sum -= READ_ONCE(sdp->srcu_unlock_count[0]);
		sum -= READ_ONCE(sdp->srcu_unlock_count[1]);
	}
	return sum;
}

/* 0 while an expedited grace period is wanted, else the polling
 * interval. */
static unsigned long srcu_get_delay(struct srcu_struct *sp)
{
	if (rcu_seq_lt(READ_ONCE(sp->srcu_gp_seq), READ_ONCE(sp->srcu_gp_seq_needed_exp)))
		return 0;
	return SRCU_INTERVAL;
}

void _cleanup_srcu_struct(struct srcu_struct *sp, bool quiesced)
{
	int cpu;

	/* Each failed check leaks the domain rather than free what may
	 * still be in use. */
	if (WARN_ON(!srcu_get_delay(sp)))
		return;
	if (WARN_ON(srcu_readers_active(sp)))
		return;
	if (quiesced) {
		if (WARN_ON(delayed_work_pending(&sp->work)))
			return;
	} else {
		(void)flush_delayed_work(&sp->work);
	}
	for_each_possible_cpu(cpu) {
		struct delayed_work *dw = &per_cpu_ptr(sp->sda, cpu)->work;

		if (quiesced) {
			if (WARN_ON(delayed_work_pending(dw)))
				return;
		} else {
			(void)flush_delayed_work(dw);
		}
	}
	if (WARN_ON(rcu_seq_state(READ_ONCE(sp->srcu_gp_seq)) != SRCU_STATE_IDLE) ||
	    WARN_ON(srcu_readers_active(sp))) {
		pr_info("%s: Active srcu_struct %p state: %d\n", __func__, sp,
			rcu_seq_state(READ_ONCE(sp->srcu_gp_seq)));
		return;
	}
	free_percpu(sp->sda);
	sp->sda = NULL;
}
EXPORT_SYMBOL_GPL(_cleanup_srcu_struct);

int __srcu_read_lock(struct srcu_struct *sp)
{
	int idx = READ_ONCE(sp->srcu_idx) & 0x1;

	this_cpu_inc(sp->sda->srcu_lock_count[idx]);
	smp_mb(); /* the count before the critical section */
	return idx;
}
EXPORT_SYMBOL_GPL(__srcu_read_lock);

void __srcu_read_unlock(struct srcu_struct *sp, int idx)
{
	smp_mb(); /* the critical section before the count */
	this_cpu_inc(sp->sda->srcu_unlock_count[idx]);
}
EXPORT_SYMBOL_GPL(__srcu_read_unlock);

/* Domain lock held: starts a grace period, this CPU's callbacks moved
 * on to it first. */
static void srcu_gp_start(struct srcu_struct *sp)
{
	struct srcu_data *sdp = raw_cpu_ptr(sp->sda);

	WARN_ON_ONCE(rcu_seq_ge(sp->srcu_gp_seq, sp->srcu_gp_seq_needed));
	spin_lock(&sdp->lock);
	rcu_segcblist_advance(&sdp->srcu_cblist, rcu_seq_current(&sp->srcu_gp_seq));
	(void)rcu_segcblist_accelerate(&sdp->srcu_cblist, rcu_seq_snap(&sp->srcu_gp_seq));
	spin_unlock(&sdp->lock);
	smp_mb(); /* the callers' updates before the scans */
	rcu_seq_start(&sp->srcu_gp_seq);
}

/* With hot-plug held off: on cpu while it is online, else anywhere. */
static bool srcu_queue_delayed_work_on(int cpu, struct workqueue_struct *wq,
				       struct delayed_work *dwork, unsigned long delay)
{
	bool ret;

	cpus_read_lock();
	if (cpu_online(cpu))
		ret = queue_delayed_work_on(cpu, wq, dwork, delay);
	else
		ret = queue_delayed_work(wq, dwork, delay);
	cpus_read_unlock();
	return ret;
}

static void srcu_schedule_cbs_sdp(struct srcu_data *sdp, unsigned long delay)
{
	(void)srcu_queue_delayed_work_on(sdp->cpu, srcu_wq(), &sdp->work, srcu_delay(delay, false));
}

/* The CPUs of mask on leaf snp. */
static void srcu_schedule_cbs_snp(struct srcu_struct *sp, struct srcu_node *snp,
				  unsigned long mask, unsigned long delay)
{
	for (int cpu = snp->grplo; cpu <= snp->grphi; cpu++) {
		if (!(mask & (1UL << (cpu - snp->grplo))) || !cpu_possible(cpu))
			continue;
		srcu_schedule_cbs_sdp(per_cpu_ptr(sp->sda, cpu), delay);
	}
}

/* Ends the grace period: srcu_gp_mutex held on entry, released here.
 * Every leaf whose CPUs wait for this grace period gets its callbacks
 * scheduled; a further requested grace period starts at once. */
static void srcu_gp_end(struct srcu_struct *sp)
{
	unsigned long cbdelay, gpseq, mask;
	struct srcu_node *snp;
	int idx;

	mutex_lock(&sp->srcu_cb_mutex);

	spin_lock(&sp->lock);
	WARN_ON_ONCE(rcu_seq_state(sp->srcu_gp_seq) != SRCU_STATE_SCAN2);
	cbdelay = srcu_get_delay(sp);
	sp->srcu_last_gp_end = ktime_get_mono_fast_ns();
	rcu_seq_end(&sp->srcu_gp_seq);
	gpseq = rcu_seq_current(&sp->srcu_gp_seq);
	if (rcu_seq_lt(sp->srcu_gp_seq_needed_exp, gpseq))
		sp->srcu_gp_seq_needed_exp = gpseq;
	spin_unlock(&sp->lock);
	/* A new grace period may start now, but only one. */
	mutex_unlock(&sp->srcu_gp_mutex);

	idx = rcu_seq_ctr(gpseq) % ARRAY_SIZE(snp->srcu_have_cbs);
	srcu_for_each_node_breadth_first(sp, snp) {
		bool last_lvl = snp >= sp->level[rcu_num_lvls - 1];
		bool cbs = false;

		spin_lock(&snp->lock);
		if (last_lvl)
			cbs = snp->srcu_have_cbs[idx] == gpseq;
		snp->srcu_have_cbs[idx] = gpseq;
		rcu_seq_set_state(&snp->srcu_have_cbs[idx], 1);
		if (rcu_seq_lt(snp->srcu_gp_seq_needed_exp, gpseq))
			snp->srcu_gp_seq_needed_exp = gpseq;
		mask = snp->srcu_data_have_cbs[idx];
		snp->srcu_data_have_cbs[idx] = 0;
		spin_unlock(&snp->lock);
		if (cbs)
			srcu_schedule_cbs_snp(sp, snp, mask, cbdelay);

		/* Now and then, requests of idle CPUs catch up with the
		 * counter before it could wrap past them. */
		if (!(gpseq & counter_wrap_check) && last_lvl) {
			for (int cpu = snp->grplo; cpu <= snp->grphi; cpu++) {
				struct srcu_data *sdp;

				if (!cpu_possible(cpu))
					continue;
				sdp = per_cpu_ptr(sp->sda, cpu);
				spin_lock(&sdp->lock);
				if (rcu_seq_ge(gpseq, sdp->srcu_gp_seq_needed + 100))
					sdp->srcu_gp_seq_needed = gpseq;
				if (rcu_seq_ge(gpseq, sdp->srcu_gp_seq_needed_exp + 100))
					sdp->srcu_gp_seq_needed_exp = gpseq;
				spin_unlock(&sdp->lock);
			}
		}
	}

	mutex_unlock(&sp->srcu_cb_mutex);

	spin_lock(&sp->lock);
	gpseq = rcu_seq_current(&sp->srcu_gp_seq);
	if (!rcu_seq_state(gpseq) && rcu_seq_lt(gpseq, sp->srcu_gp_seq_needed)) {
		srcu_gp_start(sp);
		spin_unlock(&sp->lock);
		srcu_reschedule(sp, 0);
	} else {
		spin_unlock(&sp->lock);
	}
}

/* Records that expedited grace period s is wanted, from snp up. */
void srcu_funnel_exp_start(struct srcu_struct *sp, struct srcu_node *snp, unsigned long s)
{
	for (; snp; snp = snp->srcu_parent) {
		if (rcu_seq_done(&sp->srcu_gp_seq, s) ||
		    rcu_seq_ge(READ_ONCE(snp->srcu_gp_seq_needed_exp), s))
			return;
		spin_lock(&snp->lock);
		if (rcu_seq_ge(snp->srcu_gp_seq_needed_exp, s)) {
			spin_unlock(&snp->lock);
			return;
		}
		WRITE_ONCE(snp->srcu_gp_seq_needed_exp, s);
		spin_unlock(&snp->lock);
	}
	spin_lock(&sp->lock);
	if (rcu_seq_lt(sp->srcu_gp_seq_needed_exp, s))
		sp->srcu_gp_seq_needed_exp = s;
	spin_unlock(&sp->lock);
}

/* Asks for grace period s on behalf of sdp's CPU, from its leaf up;
 * starts it at the top when the domain is idle. */
static void srcu_funnel_gp_start(struct srcu_struct *sp, struct srcu_data *sdp, unsigned long s,
				 bool do_norm)
{
	int idx = rcu_seq_ctr(s) % ARRAY_SIZE(sdp->mynode->srcu_have_cbs);
	struct srcu_node *snp = sdp->mynode;
	unsigned long snp_seq;

	for (; snp; snp = snp->srcu_parent) {
		if (rcu_seq_done(&sp->srcu_gp_seq, s) && snp != sdp->mynode)
			return; /* the grace period already ended */
		spin_lock(&snp->lock);
		if (rcu_seq_ge(snp->srcu_have_cbs[idx], s)) {
			snp_seq = snp->srcu_have_cbs[idx];
			if (snp == sdp->mynode && snp_seq == s)
				snp->srcu_data_have_cbs[idx] |= sdp->grpmask;
			spin_unlock(&snp->lock);
			if (snp == sdp->mynode && snp_seq != s) {
				/* An older request covers these callbacks. */
				srcu_schedule_cbs_sdp(sdp, do_norm ? SRCU_INTERVAL : 0);
				return;
			}
			if (!do_norm)
				srcu_funnel_exp_start(sp, snp, s);
			return;
		}
		snp->srcu_have_cbs[idx] = s;
		if (snp == sdp->mynode)
			snp->srcu_data_have_cbs[idx] |= sdp->grpmask;
		if (!do_norm && rcu_seq_lt(snp->srcu_gp_seq_needed_exp, s))
			snp->srcu_gp_seq_needed_exp = s;
		spin_unlock(&snp->lock);
	}

	spin_lock(&sp->lock);
	if (rcu_seq_lt(sp->srcu_gp_seq_needed, s))
		smp_store_release(&sp->srcu_gp_seq_needed, s);
	if (!do_norm && rcu_seq_lt(sp->srcu_gp_seq_needed_exp, s))
		sp->srcu_gp_seq_needed_exp = s;
	if (!rcu_seq_done(&sp->srcu_gp_seq, s) &&
	    rcu_seq_state(sp->srcu_gp_seq) == SRCU_STATE_IDLE) {
		WARN_ON_ONCE(rcu_seq_ge(sp->srcu_gp_seq, sp->srcu_gp_seq_needed));
		srcu_gp_start(sp);
		(void)queue_delayed_work(srcu_wq(), &sp->work,
					 srcu_delay(srcu_get_delay(sp), false));
	}
	spin_unlock(&sp->lock);
}

/* Whether slot idx has drained, trying trycount times (once more when an
 * expedited grace period is wanted) 5 us apart. */
bool try_check_zero(struct srcu_struct *sp, int idx, int trycount)
{
	for (;;) {
		if (srcu_readers_active_idx_check(sp, idx))
			return true;
		if (--trycount + !srcu_get_delay(sp) <= 0)
			return false;
		udelay(SRCU_RETRY_CHECK_DELAY);
	}
}

/* New readers go to the other slot. */
static void srcu_flip(struct srcu_struct *sp)
{
	smp_mb(); /* the drained slot's check before the flip */
	WRITE_ONCE(sp->srcu_idx, sp->srcu_idx + 1);
	smp_mb(); /* the flip before the next slot's check */
}

/* Queues func(rhp) after a grace period of the domain; do_norm false asks
 * for an expedited one. */
void __call_srcu(struct srcu_struct *sp, struct rcu_head *rhp, srcu_callback_t func, bool do_norm)
{
	struct srcu_data *sdp;
	bool needgp = false, needexp = false;
	unsigned long s;

	check_init_srcu_struct(sp);
	rhp->func = func;
	rhp->next = NULL;
	local_lock(sp_llock);
	sdp = this_cpu_ptr(sp->sda);
	spin_lock(&sdp->lock);
	rcu_segcblist_enqueue(&sdp->srcu_cblist, rhp, false);
	rcu_segcblist_advance(&sdp->srcu_cblist, rcu_seq_current(&sp->srcu_gp_seq));
	s = rcu_seq_snap(&sp->srcu_gp_seq);
	(void)rcu_segcblist_accelerate(&sdp->srcu_cblist, s);
	if (rcu_seq_lt(sdp->srcu_gp_seq_needed, s)) {
		sdp->srcu_gp_seq_needed = s;
		needgp = true;
	}
	if (!do_norm && rcu_seq_lt(sdp->srcu_gp_seq_needed_exp, s)) {
		sdp->srcu_gp_seq_needed_exp = s;
		needexp = true;
	}
	spin_unlock(&sdp->lock);
	local_unlock(sp_llock);
	if (needgp)
		srcu_funnel_gp_start(sp, sdp, s, do_norm);
	else if (needexp)
		srcu_funnel_exp_start(sp, sdp->mynode, s);
}
EXPORT_SYMBOL_GPL(__call_srcu);

void call_srcu(struct srcu_struct *sp, struct rcu_head *rhp, srcu_callback_t func)
{
	__call_srcu(sp, rhp, func, true);
}
EXPORT_SYMBOL_GPL(call_srcu);

static void __synchronize_srcu(struct srcu_struct *sp, bool do_norm)
{
	struct rcu_synchronize rcu;

	if (rcu_scheduler_active == 0)
		return;
	check_init_srcu_struct(sp);
	init_completion(&rcu.completion);
	__call_srcu(sp, &rcu.head, wakeme_after_rcu, do_norm);
	wait_for_completion(&rcu.completion);
	/* The grace period before the caller's next access. */
	smp_mb();
}

void synchronize_srcu_expedited(struct srcu_struct *sp)
{
	__synchronize_srcu(sp, rcu_gp_is_normal());
}
EXPORT_SYMBOL_GPL(synchronize_srcu_expedited);

/* Whether the domain looks idle: no callback of this CPU waits, the last
 * grace period ended more than exp_holdoff ago, and none is asked for.
 * Then a synchronous wait is expedited, as nobody else waits either. */
static bool srcu_might_be_idle(struct srcu_struct *sp)
{
	unsigned long curseq;
	struct srcu_data *sdp;
	u64 t;

	local_lock(sp_llock);
	sdp = this_cpu_ptr(sp->sda);
	if (rcu_segcblist_pend_cbs(&sdp->srcu_cblist)) {
		local_unlock(sp_llock);
		return false;
	}
	local_unlock(sp_llock);

	t = ktime_get_mono_fast_ns();
	if (exp_holdoff == 0 || t - READ_ONCE(sp->srcu_last_gp_end) < (u64)exp_holdoff)
		return false;
	curseq = rcu_seq_current(&sp->srcu_gp_seq);
	smp_mb(); /* the sequence before the request */
	if (rcu_seq_lt(curseq, READ_ONCE(sp->srcu_gp_seq_needed)))
		return false;
	smp_mb(); /* the request before the second look */
	return curseq == rcu_seq_current(&sp->srcu_gp_seq);
}

void synchronize_srcu(struct srcu_struct *sp)
{
	if (srcu_might_be_idle(sp) || rcu_gp_is_expedited())
		synchronize_srcu_expedited(sp);
	else
		__synchronize_srcu(sp, true);
}
EXPORT_SYMBOL_GPL(synchronize_srcu);

static void srcu_barrier_cb(struct rcu_head *rhp)
{
	struct srcu_data *sdp = container_of(rhp, struct srcu_data, srcu_barrier_head);
	struct srcu_struct *sp = sdp->sp;

	if (atomic_dec_and_test(&sp->srcu_barrier_cpu_cnt))
		complete(&sp->srcu_barrier_completion);
}

void srcu_barrier(struct srcu_struct *sp)
{
	unsigned long s = rcu_seq_snap(&sp->srcu_barrier_seq);
	int cpu;

	check_init_srcu_struct(sp);
	mutex_lock(&sp->srcu_barrier_mutex);
	if (rcu_seq_done(&sp->srcu_barrier_seq, s)) {
		smp_mb(); /* the other barrier's wait before our return */
		mutex_unlock(&sp->srcu_barrier_mutex);
		return;
	}
	rcu_seq_start(&sp->srcu_barrier_seq);
	init_completion(&sp->srcu_barrier_completion);
	/* The initiator's own reference, until every CPU was visited. */
	atomic_set(&sp->srcu_barrier_cpu_cnt, 1);

	/* Behind the last callback of each CPU, in its segment: it runs
	 * once every earlier one has. */
	for_each_possible_cpu(cpu) {
		struct srcu_data *sdp = per_cpu_ptr(sp->sda, cpu);

		spin_lock(&sdp->lock);
		atomic_inc(&sp->srcu_barrier_cpu_cnt);
		sdp->srcu_barrier_head.func = srcu_barrier_cb;
		if (!rcu_segcblist_entrain(&sdp->srcu_cblist, &sdp->srcu_barrier_head, false))
			atomic_dec(&sp->srcu_barrier_cpu_cnt);
		spin_unlock(&sdp->lock);
	}

	if (atomic_dec_and_test(&sp->srcu_barrier_cpu_cnt))
		complete(&sp->srcu_barrier_completion);
	wait_for_completion(&sp->srcu_barrier_completion);

	rcu_seq_end(&sp->srcu_barrier_seq);
	mutex_unlock(&sp->srcu_barrier_mutex);
}
EXPORT_SYMBOL_GPL(srcu_barrier);

unsigned long srcu_batches_completed(struct srcu_struct *sp)
{
	return sp->srcu_idx;
}
EXPORT_SYMBOL_GPL(srcu_batches_completed);

/* One step of the grace period: start it, check the old slot and flip,
 * check the other slot and end it.  A slot with readers left sends the
 * work back to wait. */
static void srcu_advance_state(struct srcu_struct *sp)
{
	int idx;

	mutex_lock(&sp->srcu_gp_mutex);

	idx = rcu_seq_state(smp_load_acquire(&sp->srcu_gp_seq));
	if (idx == SRCU_STATE_IDLE) {
		spin_lock(&sp->lock);
		if (rcu_seq_ge(sp->srcu_gp_seq, sp->srcu_gp_seq_needed)) {
			WARN_ON_ONCE(rcu_seq_state(sp->srcu_gp_seq));
			spin_unlock(&sp->lock);
			mutex_unlock(&sp->srcu_gp_mutex);
			return;
		}
		idx = rcu_seq_state(READ_ONCE(sp->srcu_gp_seq));
		if (idx == SRCU_STATE_IDLE)
			srcu_gp_start(sp);
		spin_unlock(&sp->lock);
		if (idx != SRCU_STATE_IDLE) {
			mutex_unlock(&sp->srcu_gp_mutex);
			return; /* someone else started it */
		}
	}

	if (rcu_seq_state(READ_ONCE(sp->srcu_gp_seq)) == SRCU_STATE_SCAN1) {
		idx = 1 ^ (sp->srcu_idx & 1);
		if (!try_check_zero(sp, idx, 1)) {
			mutex_unlock(&sp->srcu_gp_mutex);
			return;
		}
		srcu_flip(sp);
		spin_lock(&sp->lock);
		rcu_seq_set_state(&sp->srcu_gp_seq, SRCU_STATE_SCAN2);
		spin_unlock(&sp->lock);
	}

	if (rcu_seq_state(READ_ONCE(sp->srcu_gp_seq)) == SRCU_STATE_SCAN2) {
		idx = 1 ^ (sp->srcu_idx & 1);
		if (!try_check_zero(sp, idx, 2)) {
			mutex_unlock(&sp->srcu_gp_mutex);
			return;
		}
		srcu_gp_end(sp); /* releases srcu_gp_mutex */
	}
}

/* One CPU's ready callbacks, soft interrupts off around each. */
static void srcu_invoke_callbacks(struct work_struct *work)
{
	struct srcu_data *sdp = container_of(work, struct srcu_data, work.work);
	struct srcu_struct *sp = sdp->sp;
	struct rcu_cblist ready_cbs;
	struct rcu_head *rhp;
	bool more;

	rcu_cblist_init(&ready_cbs);
	spin_lock(&sdp->lock);
	rcu_segcblist_advance(&sdp->srcu_cblist, rcu_seq_current(&sp->srcu_gp_seq));
	if (sdp->srcu_cblist_invoking || !rcu_segcblist_ready_cbs(&sdp->srcu_cblist)) {
		spin_unlock(&sdp->lock);
		return;
	}
	sdp->srcu_cblist_invoking = true;
	rcu_segcblist_extract_done_cbs(&sdp->srcu_cblist, &ready_cbs);
	spin_unlock(&sdp->lock);

	for (rhp = rcu_cblist_dequeue(&ready_cbs); rhp; rhp = rcu_cblist_dequeue(&ready_cbs)) {
		local_bh_disable();
		rhp->func(rhp);
		local_bh_enable();
	}

	spin_lock(&sdp->lock);
	rcu_segcblist_insert_count(&sdp->srcu_cblist, &ready_cbs);
	(void)rcu_segcblist_accelerate(&sdp->srcu_cblist, rcu_seq_snap(&sp->srcu_gp_seq));
	sdp->srcu_cblist_invoking = false;
	more = rcu_segcblist_ready_cbs(&sdp->srcu_cblist);
	spin_unlock(&sdp->lock);
	if (more)
		srcu_schedule_cbs_sdp(sdp, 0);
}

/* Queues the state machine again unless every request is met. */
void srcu_reschedule(struct srcu_struct *sp, unsigned long delay)
{
	bool pushgp = true;

	spin_lock(&sp->lock);
	if (rcu_seq_ge(sp->srcu_gp_seq, sp->srcu_gp_seq_needed)) {
		if (!WARN_ON_ONCE(rcu_seq_state(sp->srcu_gp_seq)))
			pushgp = false;
	} else if (!rcu_seq_state(sp->srcu_gp_seq)) {
		srcu_gp_start(sp);
	}
	spin_unlock(&sp->lock);

	if (pushgp)
		(void)queue_delayed_work(srcu_wq(), &sp->work, srcu_delay(delay, true));
}

static void process_srcu(struct work_struct *work)
{
	struct srcu_struct *sp = container_of(work, struct srcu_struct, work.work);

	srcu_advance_state(sp);
	srcu_reschedule(sp, srcu_get_delay(sp));
}

void srcutorture_get_gp_data(int test_type, struct srcu_struct *sp, int *flags,
			     unsigned long *gp_seq)
{
	if (test_type != 4) /* sleepable RCU */
		return;
	*flags = 0;
	*gp_seq = rcu_seq_current(&sp->srcu_gp_seq);
}
EXPORT_SYMBOL_GPL(srcutorture_get_gp_data);

void srcu_torture_stats_print(struct srcu_struct *sp, char *tt, char *tf)
{
	int idx = sp->srcu_idx & 0x1;
	long s0 = 0, s1 = 0;
	int cpu;

	pr_alert("%s%s Tree SRCU g%ld per-CPU(idx=%d):", tt, tf,
		 (long)rcu_seq_current(&sp->srcu_gp_seq), idx);
	for_each_possible_cpu(cpu) {
		struct srcu_data *sdp = per_cpu_ptr(sp->sda, cpu);
		unsigned long l0, l1, u0, u1;
		long c0, c1;

		u0 = READ_ONCE(sdp->srcu_unlock_count[!idx]);
		u1 = READ_ONCE(sdp->srcu_unlock_count[idx]);
		/* Every unlock counted has its lock counted. */
		smp_rmb();
		l0 = READ_ONCE(sdp->srcu_lock_count[!idx]);
		l1 = READ_ONCE(sdp->srcu_lock_count[idx]);
		c0 = (long)(l0 - u0);
		c1 = (long)(l1 - u1);
		pr_cont(" %d(%ld,%ld %1p)", cpu, c0, c1, rcu_segcblist_first_cb(&sdp->srcu_cblist));
		s0 += c0;
		s1 += c1;
	}
	pr_cont(" T(%ld,%ld)\n", s0, s1);
}
EXPORT_SYMBOL_GPL(srcu_torture_stats_print);

static int __init srcu_bootup_announce(void)
{
	pr_info("Hierarchical SRCU implementation.\n");
	if (exp_holdoff != DEFAULT_SRCU_EXP_HOLDOFF)
		pr_info("\tNon-default auto-expedite holdoff of %lu ns.\n", exp_holdoff);
	return 0;
}
early_initcall(srcu_bootup_announce);

} /* extern "C" */

module_param(exp_holdoff, ulong, 0444);
module_param(counter_wrap_check, ulong, 0444);
