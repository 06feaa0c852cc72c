/* In-kernel suite rcu_sync: the per-CPU rw-semaphore on rcu_sync with
 * real grace periods.  A reader that entered on the fast path holds a
 * writer until it leaves; a reader that arrives while the writer holds
 * the semaphore waits for percpu_up_write (a try-reader fails at once,
 * leaving the counts as they were); after the writer leaves,
 * readers return to the fast path only once a grace period has passed.
 * Readers run on CPU 1 when it is online, else beside the writer. */
#include <tarel/cpumask.h>
#include <tarel/ktest.h>
#include <tarel/percpu-rwsem.h>
#include <tarel/string.h>

#include "rcu_ktest.h"
#include "tree.h"

struct rwsem_case {
	struct percpu_rw_semaphore sem;
	struct helper reader, writer;
	struct completion reader_in, reader_go, writer_go;
	bool reader_fast;
	int try_result;
	unsigned int try_count;
	int reader_in_at, reader_left_at, writer_in_at, writer_left_at;
};

static struct rwsem_case rc;

static unsigned int reader_cpu(void)
{
	return num_online_cpus() > 1 ? 1 : 0;
}

static int fast_reader(void *arg)
{
	rc.reader_fast = rcu_sync_is_idle(&rc.sem.rss);
	percpu_down_read(&rc.sem);
	rc.reader_in_at = tick_event();
	complete(&rc.reader_in);
	wait_for_completion(&rc.reader_go);
	rc.reader_left_at = tick_event();
	percpu_up_read(&rc.sem);
	return 0;
}

static int writer_fn(void *arg)
{
	percpu_down_write(&rc.sem);
	rc.writer_in_at = tick_event();
	wait_for_completion(&rc.writer_go);
	percpu_up_write(&rc.sem);
	return 0;
}

static void fast_path_reader_holds_the_writer(struct ktest_case *tc)
{
	on_cpu0 pin;
	memset(&rc, 0, sizeof(rc));
	KTEST_ASSERT(tc, percpu_init_rwsem(&rc.sem) == 0);
	init_completion(&rc.reader_in);
	init_completion(&rc.reader_go);
	init_completion(&rc.writer_go);
	KTEST_ASSERT(tc, create_helper_on(&rc.reader, "rcu_sync_reader", 1, fast_reader, NULL,
					  reader_cpu()));
	KTEST_ASSERT(tc, create_helper(&rc.writer, "rcu_sync_writer", 1, writer_fn, NULL));
	wake_up_process(rc.reader.task);
	wait_for_completion(&rc.reader_in);
	KTEST_EXPECT(tc, rc.reader_fast);

	wake_up_process(rc.writer.task);
	/* The writer switches readers to the slow path, takes rw_sem and
	 * waits for the count. */
	KTEST_EXPECT(tc, yield_until([] { return READ_ONCE(rc.sem.readers_block) == 1; }));
	for (int i = 0; i < 1000; i++)
		yield();
	KTEST_EXPECT_EQ(tc, READ_ONCE(rc.writer_in_at), 0);
	complete(&rc.reader_go);
	KTEST_EXPECT(tc, yield_until([] { return READ_ONCE(rc.writer_in_at) != 0; }));
	complete(&rc.writer_go);
	wait_for_completion(&rc.writer.exited);
	wait_for_completion(&rc.reader.exited);
	KTEST_EXPECT(tc, rc.writer_in_at > rc.reader_left_at);
	rcu_barrier_sched();
	percpu_free_rwsem(&rc.sem);
}

/* The readers counted on every CPU. */
static unsigned int read_count_sum(struct percpu_rw_semaphore *sem)
{
	unsigned int sum = 0;
	int cpu;

	for_each_possible_cpu(cpu)
		sum += *per_cpu_ptr(sem->read_count, cpu);
	return sum;
}

static int slow_reader(void *arg)
{
	/* The writer holds the semaphore: a try fails at once. */
	rc.try_result = percpu_down_read_trylock(&rc.sem);
	rc.try_count = read_count_sum(&rc.sem);
	percpu_down_read(&rc.sem);
	rc.reader_in_at = tick_event();
	percpu_up_read(&rc.sem);
	return 0;
}

/* A reader blocked by the writer waits for percpu_up_write; the fast
 * path comes back only after a grace period of the sched flavour that
 * began after the writer left. */
static void reader_waits_for_the_writer_and_the_grace_period(struct ktest_case *tc)
{
	on_cpu0 pin;
	unsigned long snap;
	bool idle_at_once;
	int up_at;

	memset(&rc, 0, sizeof(rc));
	KTEST_ASSERT(tc, percpu_init_rwsem(&rc.sem) == 0);
	percpu_down_write(&rc.sem);
	KTEST_ASSERT(tc, create_helper_on(&rc.reader, "rcu_sync_reader", 1, slow_reader, NULL,
					  reader_cpu()));
	wake_up_process(rc.reader.task);
	for (int i = 0; i < 1000; i++)
		yield();
	KTEST_EXPECT_EQ(tc, READ_ONCE(rc.reader_in_at), 0);
	KTEST_EXPECT_EQ(tc, READ_ONCE(rc.try_result), 0);
	KTEST_EXPECT_EQ(tc, READ_ONCE(rc.try_count), 0u);

	up_at = tick_event();
	snap = get_state_synchronize_sched();
	percpu_up_write(&rc.sem);
	idle_at_once = rcu_sync_is_idle(&rc.sem.rss);
	wait_for_completion(&rc.reader.exited);
	KTEST_EXPECT(tc, rc.reader_in_at > up_at);
	KTEST_EXPECT(tc, !idle_at_once);

	KTEST_EXPECT(tc, yield_until([] { return rcu_sync_is_idle(&rc.sem.rss); }));
	KTEST_EXPECT(tc, rcu_seq_done(&rcu_sched_state.gp_seq, snap));
	percpu_free_rwsem(&rc.sem);
}

static struct ktest_case rcu_sync_cases[] = {
	KTEST_CASE(fast_path_reader_holds_the_writer),
	KTEST_CASE(reader_waits_for_the_writer_and_the_grace_period),
};
KTEST_SUITE(rcu_sync, rcu_sync_cases);
