/* In-kernel suite "sched_balance_smp", on four processors: eight busy
 * fair threads whose masks allow one or two processors each, so that the
 * load balancer keeps moving the ones that may move.  Every thread
 * records each processor it finds itself on: none is ever outside its
 * mask, and every processor runs some of them.
 *
 * The run lasts two seconds of guest time, but the verdict is only where
 * the threads ran. */
#include <tarel/atomic.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/jiffies.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>
#include <tarel/smp.h>
#include <tarel/string.h>

namespace {

constexpr unsigned int CPUS = 4;
constexpr int THREADS = 8;

/* Three threads on processors 0 and 1, two of them free to go to the
 * other; the rest spread so that the balancer finds an imbalance to
 * mend wherever it looks. */
constexpr unsigned long MASKS[THREADS] = {
	0x1, 0x3, 0x3, 0x6, 0x4, 0xc, 0x8, 0x9,
};

struct busy_thread {
	struct cpumask allowed;
	unsigned long ran_on; /* bit per processor seen */
	unsigned long moves;
	bool stop;
};

struct busy_thread threads[THREADS];
atomic_t started;

int spin_and_record(void *data)
{
	struct busy_thread *b = (struct busy_thread *)data;
	int last = -1;

	atomic_inc(&started);
	while (!READ_ONCE(b->stop)) {
		int cpu = raw_smp_processor_id();

		if (cpu != last) {
			WRITE_ONCE(b->ran_on, b->ran_on | 1UL << cpu);
			if (last >= 0)
				b->moves++;
			last = cpu;
		}
		cpu_relax();
		cond_resched();
	}
	ktest_sleep_until_stopped();
	return 0;
}

void busy_threads_stay_in_their_masks(struct ktest_case *tc)
{
	struct task_struct *tasks[THREADS] = {};

	for (unsigned int cpu = 0; cpu < CPUS; cpu++) {
		if (!cpu_online(cpu)) {
			ktest_note(tc, "needs CPUs 0-%u online: skipped", CPUS - 1);
			return;
		}
	}
	memset(threads, 0, sizeof(threads));
	atomic_set(&started, 0);
	for (int i = 0; i < THREADS; i++) {
		struct busy_thread *b = &threads[i];

		cpumask_clear(&b->allowed);
		for (unsigned int cpu = 0; cpu < CPUS; cpu++)
			if (MASKS[i] & 1UL << cpu)
				cpumask_set_cpu(cpu, &b->allowed);
		struct task_struct *t = kthread_create(spin_and_record, b, "ktest_lb/%d", i);

		KTEST_ASSERT(tc, !IS_ERR(t));
		get_task_struct(t);
		KTEST_EXPECT_EQ(tc, set_cpus_allowed_ptr(t, &b->allowed), 0);
		tasks[i] = t;
		wake_up_process(t);
	}
	while (atomic_read(&started) < THREADS)
		schedule_timeout_uninterruptible(1);
	schedule_timeout_uninterruptible(2 * HZ);
	for (auto &b : threads)
		WRITE_ONCE(b.stop, true);
	for (auto *t : tasks) {
		kthread_stop(t);
		put_task_struct(t);
	}

	unsigned long used = 0, moves = 0;

	for (int i = 0; i < THREADS; i++) {
		KTEST_EXPECT_EQ(tc, threads[i].ran_on & ~MASKS[i], 0UL);
		used |= threads[i].ran_on;
		moves += threads[i].moves;
	}
	ktest_note(tc, "%lu moves between processors", moves);
	KTEST_EXPECT_EQ(tc, used, (1UL << CPUS) - 1);
}

struct ktest_case sched_balance_smp_cases[] = {
	KTEST_CASE(busy_threads_stay_in_their_masks),
};

} // namespace

KTEST_SUITE(sched_balance_smp, sched_balance_smp_cases);
