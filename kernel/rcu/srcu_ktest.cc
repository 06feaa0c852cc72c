/* In-kernel suite srcu: sleepable RCU with real grace periods.  A reader
 * that sleeps (and, with two CPUs, unlocks on another CPU than it locked
 * on) holds synchronize_srcu until it leaves; readers of the old slot
 * hold a grace period while new readers come and go in the other slot;
 * a static domain is set up once; a busy domain is not freed; the
 * barrier; a notifier chain's removal waits for a sleeping callback. */
#include <tarel/cpumask.h>
#include <tarel/ktest.h>
#include <tarel/notifier.h>
#include <tarel/smp.h>
#include <tarel/srcu.h>
#include <tarel/string.h>

#include "rcu_ktest.h"
#include "tree.h"

extern "C" bool srcu_readers_active(struct srcu_struct *sp);

struct reader_case {
	struct srcu_struct *sp;
	struct helper reader, writer;
	struct completion locked, go;
	int lock_cpu, unlock_cpu;
	int unlocked_at, synced_at;
};

static struct reader_case rdc;

static int sleeping_reader(void *arg)
{
	int idx = srcu_read_lock(rdc.sp);

	rdc.lock_cpu = raw_smp_processor_id();
	complete(&rdc.locked);
	wait_for_completion(&rdc.go); /* sleeps inside the section */
	if (num_online_cpus() > 1)
		(void)set_cpus_allowed_ptr(current, cpumask_of(cpumask_any_but(cpu_online_mask,
									       (unsigned int)rdc.lock_cpu)));
	rdc.unlock_cpu = raw_smp_processor_id();
	rdc.unlocked_at = tick_event();
	srcu_read_unlock(rdc.sp, idx);
	return 0;
}

static int srcu_writer(void *arg)
{
	synchronize_srcu(rdc.sp);
	rdc.synced_at = tick_event();
	return 0;
}

static void sleeping_reader_holds_synchronize_srcu(struct ktest_case *tc)
{
	static struct srcu_struct ss;

	memset(&rdc, 0, sizeof(rdc));
	KTEST_ASSERT(tc, init_srcu_struct(&ss) == 0);
	rdc.sp = &ss;
	init_completion(&rdc.locked);
	init_completion(&rdc.go);
	KTEST_ASSERT(tc, create_helper_on(&rdc.reader, "srcu_reader", 1, sleeping_reader, NULL, 0));
	KTEST_ASSERT(tc, create_helper(&rdc.writer, "srcu_writer", 1, srcu_writer, NULL));
	/* Unbound from here on: it may move after its lock. */
	(void)set_cpus_allowed_ptr(rdc.reader.task, cpu_possible_mask);
	wake_up_process(rdc.reader.task);
	wait_for_completion(&rdc.locked);
	wake_up_process(rdc.writer.task);
	for (int i = 0; i < 1000; i++)
		yield();
	KTEST_EXPECT_EQ(tc, READ_ONCE(rdc.synced_at), 0);
	complete(&rdc.go);
	wait_for_completion(&rdc.writer.exited);
	wait_for_completion(&rdc.reader.exited);
	KTEST_EXPECT(tc, rdc.synced_at > rdc.unlocked_at);
	if (num_online_cpus() > 1)
		KTEST_EXPECT(tc, rdc.lock_cpu != rdc.unlock_cpu);
	else
		ktest_note(tc, "needs 2 CPUs to unlock elsewhere, 1 online: same CPU");
	KTEST_EXPECT(tc, !srcu_readers_active(&ss));
	cleanup_srcu_struct(&ss);
	KTEST_EXPECT(tc, ss.sda == NULL);
}

/* ---- Slot 0 against slot 1 ---- */

static void old_slot_holds_while_new_readers_come_and_go(struct ktest_case *tc)
{
	on_cpu0 pin;
	static struct srcu_struct ss;
	int idx0, n_new = 0;
	bool waited_in_scan2;

	memset(&rdc, 0, sizeof(rdc));
	KTEST_ASSERT(tc, init_srcu_struct(&ss) == 0);
	rdc.sp = &ss;
	idx0 = srcu_read_lock(&ss);
	KTEST_EXPECT_EQ(tc, idx0, 0);
	KTEST_ASSERT(tc, create_helper(&rdc.writer, "srcu_writer", 1, srcu_writer, NULL));
	wake_up_process(rdc.writer.task);
	/* The first scan passes the empty slot 1 and flips. */
	waited_in_scan2 = yield_until([&] { return READ_ONCE(ss.srcu_gp_seq) % 4 == 2; });
	KTEST_EXPECT(tc, waited_in_scan2);
	for (int i = 0; i < 200; i++) {
		int idx = srcu_read_lock(&ss);

		n_new += idx == 1;
		srcu_read_unlock(&ss, idx);
		yield();
	}
	KTEST_EXPECT_EQ(tc, n_new, 200);
	KTEST_EXPECT_EQ(tc, READ_ONCE(rdc.synced_at), 0);
	rdc.unlocked_at = tick_event();
	srcu_read_unlock(&ss, idx0);
	wait_for_completion(&rdc.writer.exited);
	KTEST_EXPECT(tc, rdc.synced_at > rdc.unlocked_at);
	cleanup_srcu_struct(&ss);
}

/* ---- A static domain ---- */

DEFINE_STATIC_SRCU(static_srcu);

struct static_case {
	struct rcu_head heads[2];
	int ran;
	struct completion done;
};

static struct static_case stc;

static void static_cb(struct rcu_head *rh)
{
	if (__atomic_add_fetch(&stc.ran, 1, __ATOMIC_SEQ_CST) == 2)
		complete(&stc.done);
}


static int static_caller(void *arg)
{
	call_srcu(&static_srcu, &stc.heads[(unsigned long)arg], static_cb);
	return 0;
}

static void static_domain_is_set_up_once(struct ktest_case *tc)
{
	struct helper callers[2];
	unsigned int cpus = num_online_cpus() > 1 ? 2 : 1;

	memset(&stc, 0, sizeof(stc));
	init_completion(&stc.done);
	KTEST_EXPECT(tc, rcu_seq_state(READ_ONCE(static_srcu.srcu_gp_seq_needed)) != 0);
	if (cpus < 2)
		ktest_note(tc, "needs 2 CPUs to race, 1 online: both callers on CPU 0");
	for (unsigned long i = 0; i < 2; i++)
		KTEST_ASSERT(tc, create_helper_on(&callers[i], "srcu_static", 1, static_caller,
						  (void *)i, (unsigned int)(i % cpus)));
	wake_up_process(callers[0].task);
	wake_up_process(callers[1].task);
	wait_for_completion(&callers[0].exited);
	wait_for_completion(&callers[1].exited);
	wait_for_completion(&stc.done);
	KTEST_EXPECT_EQ(tc, stc.ran, 2);
	KTEST_EXPECT_EQ(tc, rcu_seq_state(READ_ONCE(static_srcu.srcu_gp_seq_needed)), 0);
}

/* ---- Clean-up of a busy domain ---- */

static void cleanup_of_a_busy_domain_leaks_it(struct ktest_case *tc)
{
	static struct srcu_struct ss;
	int idx;

	KTEST_ASSERT(tc, init_srcu_struct(&ss) == 0);
	idx = srcu_read_lock(&ss);
	ktest_log_start();
	cleanup_srcu_struct(&ss);
	ktest_log_stop();
	KTEST_EXPECT(tc, ss.sda != NULL);
	KTEST_EXPECT(tc, ktest_log_has("kernel/rcu/srcutree.cc"));
	srcu_read_unlock(&ss, idx);
	cleanup_srcu_struct(&ss);
	KTEST_EXPECT(tc, ss.sda == NULL);
}

/* ---- The barrier ---- */

#define BARRIER_CBS 50

static int srcu_barrier_runs;

static void srcu_count_cb(struct rcu_head *rh)
{
	__atomic_add_fetch(&srcu_barrier_runs, 1, __ATOMIC_SEQ_CST);
}

static void barrier_waits_for_every_callback(struct ktest_case *tc)
{
	static struct srcu_struct ss;
	static struct rcu_head heads[BARRIER_CBS];
	unsigned long gp;

	KTEST_ASSERT(tc, init_srcu_struct(&ss) == 0);
	gp = READ_ONCE(ss.srcu_gp_seq);
	srcu_barrier(&ss);
	KTEST_EXPECT_EQ(tc, READ_ONCE(ss.srcu_gp_seq), gp);
	KTEST_EXPECT_EQ(tc, READ_ONCE(ss.srcu_barrier_seq), 4UL);

	srcu_barrier_runs = 0;
	for (int i = 0; i < BARRIER_CBS; i++)
		call_srcu(&ss, &heads[i], srcu_count_cb);
	srcu_barrier(&ss);
	KTEST_EXPECT_EQ(tc, READ_ONCE(srcu_barrier_runs), BARRIER_CBS);
	KTEST_EXPECT(tc, rcu_seq_ge(READ_ONCE(ss.srcu_gp_seq), gp + 4));
	cleanup_srcu_struct(&ss);
}

/* ---- The notifier chain ---- */

struct chain_case {
	struct srcu_notifier_head nh;
	struct notifier_block nb;
	struct helper caller, remover;
	struct completion in_cb, cb_go;
	int cb_left_at, removed_at;
};

static struct chain_case cc;

static int sleeping_cb(struct notifier_block *nb, unsigned long action, void *data)
{
	complete(&cc.in_cb);
	wait_for_completion(&cc.cb_go); /* sleeps inside the chain's section */
	cc.cb_left_at = tick_event();
	return NOTIFY_OK;
}

static int chain_caller(void *arg)
{
	(void)srcu_notifier_call_chain(&cc.nh, 0, NULL);
	return 0;
}

static int chain_remover(void *arg)
{
	(void)srcu_notifier_chain_unregister(&cc.nh, &cc.nb);
	cc.removed_at = tick_event();
	return 0;
}

static void notifier_removal_waits_for_a_sleeping_callback(struct ktest_case *tc)
{
	memset(&cc, 0, sizeof(cc));
	srcu_init_notifier_head(&cc.nh);
	cc.nb.notifier_call = sleeping_cb;
	init_completion(&cc.in_cb);
	init_completion(&cc.cb_go);
	KTEST_ASSERT(tc, srcu_notifier_chain_register(&cc.nh, &cc.nb) == 0);
	KTEST_ASSERT(tc, create_helper(&cc.caller, "srcu_chain_call", 1, chain_caller, NULL));
	KTEST_ASSERT(tc, create_helper(&cc.remover, "srcu_chain_rm", 1, chain_remover, NULL));
	wake_up_process(cc.caller.task);
	wait_for_completion(&cc.in_cb);
	wake_up_process(cc.remover.task);
	for (int i = 0; i < 1000; i++)
		yield();
	KTEST_EXPECT_EQ(tc, READ_ONCE(cc.removed_at), 0);
	complete(&cc.cb_go);
	wait_for_completion(&cc.remover.exited);
	wait_for_completion(&cc.caller.exited);
	KTEST_EXPECT(tc, cc.removed_at > cc.cb_left_at);
	cleanup_srcu_struct(&cc.nh.srcu);
}

static struct ktest_case srcu_cases[] = {
	KTEST_CASE(sleeping_reader_holds_synchronize_srcu),
	KTEST_CASE(old_slot_holds_while_new_readers_come_and_go),
	KTEST_CASE(static_domain_is_set_up_once),
	KTEST_CASE(cleanup_of_a_busy_domain_leaks_it),
	KTEST_CASE(barrier_waits_for_every_callback),
	KTEST_CASE(notifier_removal_waits_for_a_sleeping_callback),
};
KTEST_SUITE(srcu, srcu_cases);
