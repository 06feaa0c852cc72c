/* Saturating reference counts, kref, lock references and the
 * decrement-and-lock helpers. */
#include <gtest/gtest.h>

#include <tarel/atomic.h>
#include <tarel/kref.h>
#include <tarel/lockref.h>
#include <tarel/mutex.h>
#include <tarel/refcount.h>
#include <tarel/spinlock.h>

#include <string>
#include <thread>
#include <vector>

extern "C" {
extern unsigned int tarel_host_warn_count;
extern char tarel_host_warn_text[16][256];
}

namespace {

const char *const SATURATED = "refcount_t: saturated; leaking memory.\n";
const char *const INC_ON_0 = "refcount_t: increment on 0; use-after-free.\n";
const char *const ADD_ON_0 = "refcount_t: addition on 0; use-after-free.\n";
const char *const UNDERFLOW = "refcount_t: underflow; use-after-free.\n";
const char *const DEC_HIT_0 = "refcount_t: decrement hit 0; leaking memory.\n";

enum op { INC, INC_NOT_ZERO, ADD, ADD_NOT_ZERO, DEC, DEC_AND_TEST, SUB_AND_TEST, DEC_IF_ONE, DEC_NOT_ONE };

struct rc_case {
	const char *what;
	op o;
	unsigned int arg; /* i of the add and sub forms */
	unsigned int before;
	int result; /* -1: the operation returns nothing */
	unsigned int after;
	const char *warning; /* nullptr: nothing printed */
};

/* In order: each warning site prints once for the life of the system, so
 * a later row hitting the same site expects silence. */
const rc_case rc_cases[] = {
	{ "plain increment", INC, 0, 1, -1, 2, nullptr },
	{ "increment to the maximum saturates", INC, 0, 0xFFFFFFFE, -1, 0xFFFFFFFF, SATURATED },
	{ "saturated: increment ignored", INC, 0, 0xFFFFFFFF, -1, 0xFFFFFFFF, nullptr },
	{ "saturated: addition ignored", ADD, 5, 0xFFFFFFFF, -1, 0xFFFFFFFF, nullptr },
	{ "saturated: never reaches zero", DEC_AND_TEST, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF, nullptr },
	{ "saturated: decrement ignored", DEC, 0, 0xFFFFFFFF, -1, 0xFFFFFFFF, nullptr },
	{ "saturated: subtraction ignored", SUB_AND_TEST, 7, 0xFFFFFFFF, 0, 0xFFFFFFFF, nullptr },
	{ "saturated: dec_not_one succeeds unchanged", DEC_NOT_ONE, 0, 0xFFFFFFFF, 1, 0xFFFFFFFF, nullptr },
	{ "a carrying addition saturates (own site)", ADD_NOT_ZERO, 10, 0xFFFFFFF8, 1, 0xFFFFFFFF, SATURATED },
	{ "the same site again: silent", ADD_NOT_ZERO, 10, 0xFFFFFFF7, 1, 0xFFFFFFFF, nullptr },
	{ "an addition that fits", ADD_NOT_ZERO, 10, 0xFFFFFFF0, 1, 0xFFFFFFFA, nullptr },
	{ "plain addition", ADD_NOT_ZERO, 2, 5, 1, 7, nullptr },
	{ "increment on 0 is refused", INC, 0, 0, -1, 0, INC_ON_0 },
	{ "increment on 0 again: silent", INC, 0, 0, -1, 0, nullptr },
	{ "inc_not_zero on 0 fails quietly", INC_NOT_ZERO, 0, 0, 0, 0, nullptr },
	{ "addition on 0 is refused", ADD, 3, 0, -1, 0, ADD_ON_0 },
	{ "add_not_zero on 0 fails quietly", ADD_NOT_ZERO, 3, 0, 0, 0, nullptr },
	{ "underflow is refused", SUB_AND_TEST, 3, 2, 0, 2, UNDERFLOW },
	{ "underflow through dec_and_test: same site", DEC_AND_TEST, 0, 0, 0, 0, nullptr },
	{ "subtracting all reaches zero", SUB_AND_TEST, 2, 2, 1, 0, nullptr },
	{ "last decrement", DEC_AND_TEST, 0, 1, 1, 0, nullptr },
	{ "plain decrement hitting zero", DEC, 0, 1, -1, 0, DEC_HIT_0 },
	{ "dec_if_one at 2", DEC_IF_ONE, 0, 2, 0, 2, nullptr },
	{ "dec_if_one at 1", DEC_IF_ONE, 0, 1, 1, 0, nullptr },
	{ "dec_not_one at 1", DEC_NOT_ONE, 0, 1, 0, 1, nullptr },
	{ "dec_not_one at 3", DEC_NOT_ONE, 0, 3, 1, 2, nullptr },
	{ "dec_not_one at 0 underflows (own site)", DEC_NOT_ONE, 0, 0, 1, 0, UNDERFLOW },
};

int run_op(const rc_case &c, refcount_t *r)
{
	switch (c.o) {
	case INC:
		refcount_inc(r);
		return -1;
	case INC_NOT_ZERO:
		return refcount_inc_not_zero(r);
	case ADD:
		refcount_add(c.arg, r);
		return -1;
	case ADD_NOT_ZERO:
		return refcount_add_not_zero(c.arg, r);
	case DEC:
		refcount_dec(r);
		return -1;
	case DEC_AND_TEST:
		return refcount_dec_and_test(r);
	case SUB_AND_TEST:
		return refcount_sub_and_test(c.arg, r);
	case DEC_IF_ONE:
		return refcount_dec_if_one(r);
	case DEC_NOT_ONE:
		return refcount_dec_not_one(r);
	}
	return -2;
}

TEST(Refcount, SaturationAndUnderflowWarnOncePerSite)
{
	for (const auto &c : rc_cases) {
		SCOPED_TRACE(c.what);
		refcount_t r;
		unsigned int warns = tarel_host_warn_count;

		refcount_set(&r, c.before);
		EXPECT_EQ(run_op(c, &r), c.result);
		EXPECT_EQ(refcount_read(&r), c.after);
		if (c.warning) {
			EXPECT_EQ(tarel_host_warn_count, warns + 1);
			EXPECT_EQ(std::string(tarel_host_warn_text[warns % 16]), c.warning);
		} else {
			EXPECT_EQ(tarel_host_warn_count, warns);
		}
	}
}

TEST(Refcount, DecAndLockTakesTheLockOnlyForTheLastReference)
{
	DEFINE_SPINLOCK(lock);
	refcount_t r = REFCOUNT_INIT(2);
	unsigned long flags = 0xdead;

	/* Held by us: had it been taken, this would spin for ever. */
	spin_lock(&lock);
	EXPECT_FALSE(refcount_dec_and_lock(&r, &lock));
	spin_unlock(&lock);
	EXPECT_EQ(refcount_read(&r), 1u);

	EXPECT_TRUE(refcount_dec_and_lock(&r, &lock));
	EXPECT_TRUE(spin_is_locked(&lock));
	EXPECT_EQ(refcount_read(&r), 0u);
	spin_unlock(&lock);

	refcount_set(&r, 1);
	EXPECT_TRUE(refcount_dec_and_lock_irqsave(&r, &lock, &flags));
	EXPECT_EQ(flags, 0ul) << "a spinlock_t saves no interrupt state";
	EXPECT_TRUE(spin_is_locked(&lock));
	spin_unlock(&lock);

	struct mutex m;
	mutex_init(&m);
	refcount_set(&r, 3);
	EXPECT_FALSE(refcount_dec_and_mutex_lock(&r, &m));
	EXPECT_FALSE(mutex_is_locked(&m));
	refcount_set(&r, 1);
	EXPECT_TRUE(refcount_dec_and_mutex_lock(&r, &m));
	EXPECT_TRUE(mutex_is_locked(&m));
	mutex_unlock(&m);
}

TEST(Refcount, AtomicDecAndLock)
{
	DEFINE_SPINLOCK(lock);
	atomic_t a = ATOMIC_INIT(2);
	unsigned long flags = 0xdead;

	spin_lock(&lock);
	EXPECT_EQ(atomic_dec_and_lock(&a, &lock), 0);
	spin_unlock(&lock);
	EXPECT_EQ(atomic_read(&a), 1);

	EXPECT_EQ(atomic_dec_and_lock_irqsave(&a, &lock, flags), 1);
	EXPECT_EQ(flags, 0ul);
	EXPECT_TRUE(spin_is_locked(&lock));
	EXPECT_EQ(atomic_read(&a), 0);
	spin_unlock(&lock);
}

/* Concurrent gets and puts: the count ends where it started and exactly
 * one put of the final round sees zero. */
TEST(Refcount, ConcurrentGetsAndPuts)
{
	refcount_t r = REFCOUNT_INIT(1);
	std::vector<std::thread> threads;
	std::atomic<int> zeros{ 0 };

	for (int t = 0; t < 4; t++)
		threads.emplace_back([&] {
			for (int i = 0; i < 20000; i++) {
				refcount_inc(&r);
				if (refcount_dec_and_test(&r))
					zeros++;
			}
		});
	for (auto &t : threads)
		t.join();
	EXPECT_EQ(refcount_read(&r), 1u);
	EXPECT_EQ(zeros.load(), 0);
	EXPECT_TRUE(refcount_dec_and_test(&r));
}

struct kobj {
	struct kref ref;
	int released;
};

void kobj_release(struct kref *k)
{
	container_of(k, kobj, ref)->released++;
}

TEST(Kref, ReleaseRunsOnceAtZero)
{
	kobj o{};

	kref_init(&o.ref);
	kref_get(&o.ref);
	EXPECT_EQ(kref_read(&o.ref), 2u);
	EXPECT_EQ(kref_put(&o.ref, kobj_release), 0);
	EXPECT_EQ(o.released, 0);
	EXPECT_EQ(kref_put(&o.ref, kobj_release), 1);
	EXPECT_EQ(o.released, 1);
	EXPECT_EQ(kref_get_unless_zero(&o.ref), 0);
	EXPECT_EQ(kref_read(&o.ref), 0u);
}

/* ---- lock references ---------------------------------------------- */

struct lr_case {
	const char *what;
	int (*op)(struct lockref *);
	int before;
	int result;
	int after;
	bool lock_held_after;
};

const lr_case lr_cases[] = {
	{ "get_not_zero at 1", lockref_get_not_zero, 1, 1, 2, false },
	{ "get_not_zero at 0", lockref_get_not_zero, 0, 0, 0, false },
	{ "get_not_zero on a dead one", lockref_get_not_zero, -128, 0, -128, false },
	{ "get_not_dead at 0", lockref_get_not_dead, 0, 1, 1, false },
	{ "get_not_dead on a dead one", lockref_get_not_dead, -128, 0, -128, false },
	{ "put_not_zero at 2", lockref_put_not_zero, 2, 1, 1, false },
	{ "put_not_zero never drops the last", lockref_put_not_zero, 1, 0, 1, false },
	{ "get_or_lock at 1", lockref_get_or_lock, 1, 1, 2, false },
	{ "get_or_lock at 0 keeps the lock", lockref_get_or_lock, 0, 0, 0, true },
	{ "put_or_lock at 2", lockref_put_or_lock, 2, 1, 1, false },
	{ "put_or_lock at 1 keeps the lock", lockref_put_or_lock, 1, 0, 1, true },
	{ "put_return always declines", lockref_put_return, 5, -1, 5, false },
};

TEST(Lockref, OperationsTable)
{
	for (const auto &c : lr_cases) {
		SCOPED_TRACE(c.what);
		struct lockref l;

		spin_lock_init(&l.lock);
		l.count = c.before;
		EXPECT_EQ(c.op(&l), c.result);
		EXPECT_EQ(l.count, c.after);
		EXPECT_EQ(spin_is_locked(&l.lock), c.lock_held_after);
		if (spin_is_locked(&l.lock))
			spin_unlock(&l.lock);
	}
}

TEST(Lockref, GetAndMarkDead)
{
	struct lockref l;

	spin_lock_init(&l.lock);
	l.count = 0;
	lockref_get(&l);
	EXPECT_EQ(l.count, 1);
	EXPECT_FALSE(spin_is_locked(&l.lock));

	spin_lock(&l.lock);
	lockref_mark_dead(&l);
	EXPECT_EQ(l.count, -128);
	EXPECT_TRUE(__lockref_is_dead(&l));
	spin_unlock(&l.lock);
}

TEST(LockrefDeathTest, MarkDeadWithoutTheLockStops)
{
	static struct lockref l;

	spin_lock_init(&l.lock);
	l.count = 1;
	EXPECT_DEATH(lockref_mark_dead(&l), "kernel BUG at .*lockref.cc");
}

} // namespace
