/* In-kernel suite of the waiting primitives on the boot task alone:
 * completions counted and completed for all, the bit lock taken without
 * sleeping, the timed bit wait past its time-out, wait_woken after a
 * wake-up, and the waits that a pending signal ends before they sleep.
 * Sleeping and waking between tasks come with kernel threads. */
#include <asm/bitops.h>
#include <tarel/completion.h>
#include <tarel/errno.h>
#include <tarel/jiffies.h>
#include <tarel/ktest.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/wait.h>
#include <tarel/wait_bit.h>

/* Signals come with processes: the cases that need one pending mark it on
 * the boot task and clear it again. */
static void ktest_set_pending_signal(struct task_struct *t, bool set)
{
	if (set)
		set_bit(TIF_SIGPENDING, &t->thread_info.flags);
	else
		clear_bit(TIF_SIGPENDING, &t->thread_info.flags);
}

static void completion_counts_signals(struct ktest_case *tc)
{
	DECLARE_COMPLETION(x);

	KTEST_EXPECT(tc, !completion_done(&x));
	complete(&x);
	KTEST_EXPECT(tc, completion_done(&x));
	complete(&x);
	KTEST_EXPECT(tc, try_wait_for_completion(&x));
	KTEST_EXPECT(tc, try_wait_for_completion(&x));
	KTEST_EXPECT(tc, !try_wait_for_completion(&x));
	KTEST_EXPECT(tc, !completion_done(&x));

	complete(&x);
	KTEST_EXPECT_EQ(tc, wait_for_completion_timeout(&x, 0), 1ul);
	KTEST_EXPECT_EQ(tc, x.done, 0u);
	KTEST_EXPECT_EQ(tc, wait_for_completion_timeout(&x, 0), 0ul);
}

static void complete_all_lets_everybody_through(struct ktest_case *tc)
{
	DECLARE_COMPLETION(x);

	complete_all(&x);
	for (int i = 0; i < 3; i++)
		wait_for_completion(&x);
	KTEST_EXPECT_EQ(tc, wait_for_completion_interruptible(&x), 0);
	KTEST_EXPECT_EQ(tc, wait_for_completion_killable(&x), 0);
	complete(&x);
	KTEST_EXPECT_EQ(tc, x.done, 4294967295u);
	KTEST_EXPECT(tc, try_wait_for_completion(&x));
	KTEST_EXPECT_EQ(tc, x.done, 4294967295u);
	reinit_completion(&x);
	KTEST_EXPECT(tc, !completion_done(&x));
}

static void bit_lock_on_a_clear_bit_takes_it(struct ktest_case *tc)
{
	unsigned long word = 0;
	DEFINE_WAIT_BIT(wq_entry, &word, 3);

	KTEST_EXPECT_EQ(tc, __wait_on_bit_lock(bit_waitqueue(&word, 3), &wq_entry, bit_wait,
					       TASK_UNINTERRUPTIBLE),
			0);
	KTEST_EXPECT_EQ(tc, word, 1ul << 3);
	KTEST_EXPECT(tc, list_empty(&wq_entry.wq_entry.entry));
	KTEST_EXPECT_EQ(tc, current->state, TASK_RUNNING);
	KTEST_EXPECT_EQ(tc, wait_on_bit(&word, 2, TASK_UNINTERRUPTIBLE), 0);
}

static void timed_bit_wait_past_its_time_out(struct ktest_case *tc)
{
	unsigned long word = 1;
	struct wait_bit_key key = __WAIT_BIT_KEY_INITIALIZER(&word, 0);

	key.timeout = jiffies - 1;
	KTEST_EXPECT_EQ(tc, bit_wait_timeout(&key, TASK_UNINTERRUPTIBLE), -11);
	key.timeout = jiffies;
	KTEST_EXPECT_EQ(tc, bit_wait_io_timeout(&key, TASK_UNINTERRUPTIBLE), -EAGAIN);
}

/* Timed waits that nobody ends expire on the tick, no sooner than asked
 * (and, generously, within a second more). */
static void timed_waits_expire(struct ktest_case *tc)
{
	DECLARE_COMPLETION(x);
	unsigned long word = 1, start;
	struct wait_bit_key key = __WAIT_BIT_KEY_INITIALIZER(&word, 0);

	start = jiffies;
	KTEST_EXPECT_EQ(tc, wait_for_completion_timeout(&x, 5), 0ul);
	KTEST_EXPECT(tc, jiffies - start >= 5 && jiffies - start < 5 + HZ);

	start = jiffies;
	KTEST_EXPECT_EQ(tc, wait_for_completion_interruptible_timeout(&x, 3), 0l);
	KTEST_EXPECT(tc, jiffies - start >= 3 && jiffies - start < 3 + HZ);

	/* A bit wait sleeps until its time-out, then reports it. */
	start = jiffies;
	key.timeout = jiffies + 4;
	/* The waiter sets its state before the action, as the bit-wait
	 * loop does. */
	set_current_state(TASK_UNINTERRUPTIBLE);
	KTEST_EXPECT_EQ(tc, bit_wait_timeout(&key, TASK_UNINTERRUPTIBLE), 0);
	KTEST_EXPECT(tc, jiffies - start >= 4 && jiffies - start < 4 + HZ);
	set_current_state(TASK_UNINTERRUPTIBLE);
	KTEST_EXPECT_EQ(tc, bit_wait_timeout(&key, TASK_UNINTERRUPTIBLE), -EAGAIN);
	__set_current_state(TASK_RUNNING);
}

static void wake_up_bit_on_a_set_bit_wakes_nobody(struct ktest_case *tc)
{
	unsigned long word = 1;
	struct wait_queue_head *wq = bit_waitqueue(&word, 0);
	DEFINE_WAIT_BIT(wq_entry, &word, 0);

	prepare_to_wait(wq, &wq_entry.wq_entry, TASK_UNINTERRUPTIBLE);
	wake_up_bit(&word, 0);
	KTEST_EXPECT_EQ(tc, current->state, TASK_UNINTERRUPTIBLE);
	KTEST_EXPECT(tc, !list_empty(&wq_entry.wq_entry.entry));
	clear_bit(0, &word);
	smp_mb__after_atomic();
	wake_up_bit(&word, 0);
	KTEST_EXPECT_EQ(tc, current->state, TASK_RUNNING);
	KTEST_EXPECT(tc, list_empty(&wq_entry.wq_entry.entry));
	finish_wait(wq, &wq_entry.wq_entry);
}

static void wait_woken_after_a_wake_up(struct ktest_case *tc)
{
	DECLARE_WAIT_QUEUE_HEAD(wq);
	DEFINE_WAIT_FUNC(wait, woken_wake_function);

	add_wait_queue(&wq, &wait);
	wake_up(&wq);
	KTEST_EXPECT(tc, wait.flags & WQ_FLAG_WOKEN);
	KTEST_EXPECT_EQ(tc, wait_woken(&wait, TASK_INTERRUPTIBLE, 77), 77);
	KTEST_EXPECT(tc, !(wait.flags & WQ_FLAG_WOKEN));
	KTEST_EXPECT_EQ(tc, current->state, TASK_RUNNING);
	remove_wait_queue(&wq, &wait);
	KTEST_EXPECT(tc, !waitqueue_active(&wq));
}

static void pending_signal_ends_waits_before_they_sleep(struct ktest_case *tc)
{
	DECLARE_COMPLETION(x);
	DECLARE_WAIT_QUEUE_HEAD(wq);
	DEFINE_WAIT(wait);

	ktest_set_pending_signal(current, true);

	KTEST_EXPECT_EQ(tc, wait_for_completion_interruptible(&x), -ERESTARTSYS);
	KTEST_EXPECT_EQ(tc, wait_for_completion_interruptible_timeout(&x, 5), (long)-ERESTARTSYS);
	complete(&x);
	KTEST_EXPECT_EQ(tc, wait_for_completion_interruptible(&x), 0);
	KTEST_EXPECT_EQ(tc, x.done, 0u);
	KTEST_EXPECT(tc, !swait_active(&x.wait));

	spin_lock(&wq.lock);
	KTEST_EXPECT_EQ(tc, do_wait_intr(&wq, &wait), -ERESTARTSYS);
	KTEST_EXPECT(tc, rt_mutex_is_locked(&wq.lock.lock));
	KTEST_EXPECT(tc, wq.head.next == &wait.entry);
	__remove_wait_queue(&wq, &wait);
	spin_unlock(&wq.lock);
	__set_current_state(TASK_RUNNING);

	KTEST_EXPECT_EQ(tc, wait_event_interruptible(wq, false), -ERESTARTSYS);
	KTEST_EXPECT(tc, !waitqueue_active(&wq));

	ktest_set_pending_signal(current, false);
	KTEST_EXPECT_EQ(tc, current->state, TASK_RUNNING);
}

static struct ktest_case waiting_cases[] = {
	KTEST_CASE(completion_counts_signals),
	KTEST_CASE(complete_all_lets_everybody_through),
	KTEST_CASE(bit_lock_on_a_clear_bit_takes_it),
	KTEST_CASE(timed_bit_wait_past_its_time_out),
	KTEST_TIMED_CASE(timed_waits_expire),
	KTEST_CASE(wake_up_bit_on_a_set_bit_wakes_nobody),
	KTEST_CASE(wait_woken_after_a_wake_up),
	KTEST_CASE(pending_signal_ends_waits_before_they_sleep),
};
KTEST_SUITE(waiting, waiting_cases);
