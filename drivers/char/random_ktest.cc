/* The random pool and generator on the machine: readiness from the
 * timer-jitter loop (the pinned processor has no random instruction) or
 * from the instructions at start-up, the ready notifier, fresh keys for a
 * processor brought up again, and no repeat across processors.
 *
 * The wait's duration is noted, and judged by the boot that runs under
 * instruction counting (guest time then follows instructions). */
#include "random_internal.h"

#include <tarel/cpu.h>
#include <tarel/completion.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/kthread.h>
#include <tarel/random.h>
#include <tarel/sched.h>
#include <tarel/smp.h>
#include <tarel/sort.h>
#include <tarel/string.h>
#include <tarel/timekeeping.h>
#include <tarel/vmalloc.h>

namespace {

struct ready_count {
	struct notifier_block nb;
	int calls;
	unsigned long action;
};

int count_ready(struct notifier_block *nb, unsigned long action, void *data)
{
	struct ready_count *rc = container_of(nb, struct ready_count, nb);

	rc->calls++;
	rc->action = action;
	return 0;
}

/* Before the wait, a notifier registers (or is told the generator is
 * ready already, as on a processor with the random instructions); the
 * wait ends ready, the notifier ran once with action 0 and the log says
 * so (the boot checks that it says so only once). */
void ready_after_wait_notifier_once(struct ktest_case *tc)
{
	struct ready_count rc = { { count_ready, nullptr, 0 }, 0, ~0UL };
	bool ready_before = rng_is_initialized();
	int ret = register_random_ready_notifier(&rc.nb);

	ktest_note(tc, "generator ready before the wait: %s", ready_before ? "yes" : "no");
	if (ready_before) {
		KTEST_EXPECT_EQ(tc, ret, -EALREADY);
		KTEST_EXPECT_EQ(tc, wait_for_random_bytes(), 0);
		KTEST_EXPECT_EQ(tc, rc.calls, 0);
		return;
	}
	KTEST_ASSERT(tc, ret == 0);

	ktest_log_start();
	ktime_t start = ktime_get();
	ret = wait_for_random_bytes();
	s64 waited_ms = ktime_to_ms(ktime_get() - start);
	ktest_log_stop();

	ktest_note(tc, "ready after %lld ms", waited_ms);
	KTEST_EXPECT_EQ(tc, ret, 0);
	KTEST_EXPECT(tc, rng_is_initialized());
	KTEST_EXPECT_EQ(tc, rc.calls, 1);
	KTEST_EXPECT_EQ(tc, rc.action, 0UL);
	KTEST_EXPECT(tc, ktest_log_has("random: crng init done"));
	KTEST_EXPECT_EQ(tc, READ_ONCE(input_pool.init_bits), (unsigned int)POOL_READY_BITS);
	KTEST_EXPECT_EQ(tc, unregister_random_ready_notifier(&rc.nb), 0);
	/* Ready for good: a late registration is refused. */
	KTEST_EXPECT_EQ(tc, register_random_ready_notifier(&rc.nb), -EALREADY);
}

bool two_cpus(struct ktest_case *tc)
{
	if (num_online_cpus() >= 2 && cpu_online(1))
		return true;
	ktest_note(tc, "needs processor 1 online: skipped");
	return false;
}

int draw_32(void *out)
{
	get_random_bytes(out, 32);
	return 0;
}

/* A processor taken down and up again derives its key from the base key
 * at its first request, whatever key and generation it held before: its
 * output then differs from what the key it went down with would give. */
void cpu_up_again_derives_new_key(struct ktest_case *tc)
{
	u8 stale_key[CHACHA_KEY_SIZE], out[32], stale_out[CHACHA_BLOCK_SIZE];
	u32 state[CHACHA_STATE_WORDS];

	if (!two_cpus(tc))
		return;
	KTEST_ASSERT(tc, wait_for_random_bytes() == 0);
	KTEST_ASSERT(tc, cpu_down(1) == 0);

	/* While it is down, processor 1 holds a known key of the current
	 * generation: without the prepare step it would go on from there. */
	struct crng *crng = per_cpu_ptr(&crngs, 1);
	for (unsigned int i = 0; i < sizeof(stale_key); i++)
		stale_key[i] = (u8)(0xa5 ^ i);
	memcpy(crng->key, stale_key, sizeof(stale_key));
	crng->generation = READ_ONCE(base_crng.generation);

	KTEST_ASSERT(tc, cpu_up(1) == 0);
	KTEST_ASSERT(tc, smp_call_on_cpu(1, draw_32, out, false) == 0);

	state[0] = CHACHA_CONSTANT_EXPA;
	state[1] = CHACHA_CONSTANT_ND_3;
	state[2] = CHACHA_CONSTANT_2_BY;
	state[3] = CHACHA_CONSTANT_TE_K;
	memcpy(&state[4], stale_key, sizeof(stale_key));
	memset(&state[12], 0, 4 * sizeof(u32));
	chacha20_block(state, stale_out);
	KTEST_EXPECT(tc, memcmp(out, stale_out + CHACHA_KEY_SIZE, sizeof(out)) != 0);
	KTEST_EXPECT(tc, memcmp(crng->key, stale_out, CHACHA_KEY_SIZE) != 0);
	KTEST_EXPECT(tc, crng->generation != ULONG_MAX);
}

constexpr unsigned int DRAWS = 100000;

struct draw_job {
	u64 *values;
	unsigned int count;
	struct completion done;
};

int draw_u64s(void *arg)
{
	struct draw_job *job = (struct draw_job *)arg;

	for (unsigned int i = 0; i < job->count; i++)
		job->values[i] = get_random_u64();
	complete(&job->done);
	ktest_sleep_until_stopped();
	return 0;
}

int cmp_u64(const void *a, const void *b)
{
	u64 x = *(const u64 *)a, y = *(const u64 *)b;

	return x < y ? -1 : x > y;
}

/* Two threads on two processors draw 100,000 values between them, at the
 * same time, through their own batches and keys: no value comes twice. */
void no_repeat_across_cpus(struct ktest_case *tc)
{
	struct draw_job jobs[2];
	struct task_struct *threads[2];
	unsigned int cpus = num_online_cpus() >= 2 && cpu_online(1) ? 2 : 1;

	KTEST_ASSERT(tc, wait_for_random_bytes() == 0);
	u64 *values = (u64 *)vmalloc(DRAWS * sizeof(u64));
	KTEST_ASSERT(tc, values);

	for (unsigned int i = 0; i < 2; i++) {
		jobs[i].values = values + i * (DRAWS / 2);
		jobs[i].count = DRAWS / 2;
		init_completion(&jobs[i].done);
		threads[i] = kthread_create(draw_u64s, &jobs[i], "random_draw/%u", i);
		KTEST_ASSERT(tc, !IS_ERR(threads[i]));
		kthread_bind(threads[i], i % cpus);
	}
	for (struct task_struct *t : threads)
		wake_up_process(t);
	for (unsigned int i = 0; i < 2; i++) {
		wait_for_completion(&jobs[i].done);
		kthread_stop(threads[i]);
	}
	if (cpus < 2)
		ktest_note(tc, "one processor online: both threads drew on it");

	sort(values, DRAWS, sizeof(u64), cmp_u64, nullptr);
	unsigned int repeats = 0;
	for (unsigned int i = 1; i < DRAWS; i++)
		repeats += values[i] == values[i - 1];
	KTEST_EXPECT_EQ(tc, repeats, 0U);
	vfree(values);
}

struct ktest_case random_cases[] = {
	KTEST_CASE(ready_after_wait_notifier_once),
	KTEST_CASE(cpu_up_again_derives_new_key),
	KTEST_CASE(no_repeat_across_cpus),
};

} // namespace

KTEST_SUITE(random, random_cases);
