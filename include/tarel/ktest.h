/* In-kernel tests: suites compiled into the test image only, registered in
 * a table beside the code they test, and run by the start-up sequence of a
 * test build.  Each case prints its name as it starts and one result line
 * at its end, on the console at once:
 *
 *   ktest: <suite>.<case> start
 *   ktest:   <file>:<line>: expected <expression>     (each failed check)
 *   ktest: <suite>.<case> ok                        (or FAIL)
 *
 * and the run ends with "ktest: N passed, N failed".  The early option
 * "ktest=" selects suites by name (a comma-separated list; "all" or no
 * option runs every suite; "timed" the timed cases of every suite). */
#ifndef _TAREL_KTEST_H
#define _TAREL_KTEST_H

#include <tarel/compiler.h>
#include <tarel/types.h>

struct cpumask;
struct task_struct;

struct ktest_case {
	const char *name;
	void (*run)(struct ktest_case *tc);
	bool failed;
	unsigned int flags;
};

/* The case's verdict depends on durations, rates, shares or lateness.
 * Under emulation guest time follows the host's scheduling, so such a
 * case runs only in boots whose time follows the instructions the guest
 * executes ("ktest_exact_time", which the boot runner's --exact-time gives
 * with QEMU's instruction counting); elsewhere it is reported skipped.
 * "ktest=timed" runs the timed cases of every suite and nothing else. */
#define KTEST_TIMED (1U << 0)

struct ktest_suite {
	const char *name;
	struct ktest_case *cases;
	unsigned int nr_cases;
	/* Optional: runs before the cases; a non-zero return skips the suite. */
	int (*init)(void);
};

extern "C" {
void ktest_fail(struct ktest_case *tc, const char *file, int line, const char *what);
void ktest_note(struct ktest_case *tc, const char *fmt, ...) __printf(2, 3);
/* Runs the selected suites; returns the number of failed cases. */
int ktest_run_all(void);
/* Free pages of every zone, once this processor's page lists are drained,
 * with every processor's unfolded counts: what a case that gives back all
 * it takes must leave as it found it. */
unsigned long ktest_free_pages(void);
/* For counts that are exact only while nothing else allocates or frees:
 * ktest_alone_begin lets frees a grace period away (the stacks of threads
 * that ended just before) land, then makes the caller the highest-priority
 * FIFO task so that the threads the tick wakes (timers, work, RCU
 * callbacks) wait behind it; ktest_alone_end gives its policy back. */
void ktest_alone_begin(int *policy, int *prio);
void ktest_alone_end(int policy, int prio);
/* Console capture for cases that check what the kernel reports: the text
 * written to the consoles between ktest_log_start and ktest_log_stop (its
 * first 8 KiB) is kept until the next start; ktest_log_has looks for a
 * piece of it. */
void ktest_log_start(void);
void ktest_log_stop(void);
bool ktest_log_has(const char *text);
/* Keeps a case's thread on the processor its case runs on (every case
 * starts on the boot processor), so that the thread competes with the case
 * and its other threads as it would on one processor; 0 or the error of
 * set_cpus_allowed_ptr. */
int ktest_share_cpu(struct task_struct *t);
/* For a case's kernel thread: sleeps until kthread_stop asks it to end. */
void ktest_sleep_until_stopped(void);
/* The processors the runner (process 1) was allowed before the cases
 * were started on the boot processor. */
const struct cpumask *ktest_runner_cpus(void);
/* Whether a comma-separated list of names holds name, or "all" when in_all. */
bool ktest_list_has(const char *list, const char *name, bool in_all);
/* Whether this boot's time follows the guest's instructions (see
 * KTEST_TIMED). */
bool ktest_time_is_exact(void);
/* For cases that put threads on several processors: a kernel thread
 * running fn(data) bound to cpu, woken, with a reference of ours (NULL if
 * it could not be made); ktest_thread_stop stops it, drops the reference
 * and returns fn's result. */
struct task_struct *ktest_thread_on(unsigned int cpu, int (*fn)(void *), void *data,
				    const char *name);
int ktest_thread_stop(struct task_struct *t);
/* Each of n threads calls it once: none returns before all n have come,
 * so that they start their work together.  It spins: the threads must sit
 * on different processors. */
void ktest_gather(atomic_t *arrived, int n);
}

/* The same for the rest of a scope. */
struct ktest_alone {
	int policy, prio;

	ktest_alone() { ktest_alone_begin(&policy, &prio); }
	~ktest_alone() { ktest_alone_end(policy, prio); }
	ktest_alone(const ktest_alone &) = delete;
	ktest_alone &operator=(const ktest_alone &) = delete;
};

#define KTEST_CASE(fn) { #fn, fn, false, 0 }
#define KTEST_TIMED_CASE(fn) { #fn, fn, false, KTEST_TIMED }

/* KTEST_EARLY(fn): fn runs during the early option pass when "ktest=" is
 * given, before the architecture set-up replaces the early page tables;
 * it records what it sees for a suite's cases to check later. */
typedef void (*ktest_early_fn)(void);
#define KTEST_EARLY(fn)                                                          \
	static ktest_early_fn __ktest_early_##fn __used __section(".ktest_early") = fn

#define KTEST_EXPECT(tc, cond)                                                   \
	do {                                                                     \
		if (!(cond))                                                     \
			ktest_fail((tc), __FILE__, __LINE__, #cond);             \
	} while (0)

/* Stops the case on failure. */
#define KTEST_ASSERT(tc, cond)                                                   \
	do {                                                                     \
		if (!(cond)) {                                                   \
			ktest_fail((tc), __FILE__, __LINE__, #cond);             \
			return;                                                  \
		}                                                                \
	} while (0)

/* Comparisons that print both values when they fail, so that a failure
 * seen once in a log can be understood from it:
 *
 *   ktest:   <file>:<line>: expected a == b (a: 252, b: 255)
 *
 * Each operand is evaluated once and compared as the plain operator
 * would; integers print in their own signedness, pointers as addresses. */
struct ktest_value {
	enum { SIGNED, UNSIGNED, POINTER } kind;
	union {
		long long s;
		unsigned long long u;
		const void *p;
	};
};

extern "C" void ktest_fail_values(struct ktest_case *tc, const char *file, int line,
				  const char *what, struct ktest_value a, struct ktest_value b);

template <typename T>
static inline struct ktest_value ktest_value_of(T v)
{
	struct ktest_value r;

	if constexpr (__is_enum(T) || (T)-1 < (T)0) {
		r.kind = ktest_value::SIGNED;
		r.s = (long long)v;
	} else {
		r.kind = ktest_value::UNSIGNED;
		r.u = (unsigned long long)v;
	}
	return r;
}

template <typename T>
static inline struct ktest_value ktest_value_of(T *v)
{
	struct ktest_value r;

	r.kind = ktest_value::POINTER;
	r.p = (const void *)(unsigned long)v;
	return r;
}

static inline struct ktest_value ktest_value_of(decltype(nullptr))
{
	return ktest_value_of((const void *)nullptr);
}

template <typename A, typename B, typename Op>
static inline bool ktest_compare(struct ktest_case *tc, const char *file, int line,
				 const char *what, A a, B b, Op op)
{
	if (op(a, b))
		return true;
	ktest_fail_values(tc, file, line, what, ktest_value_of(a), ktest_value_of(b));
	return false;
}

#define KTEST_CMP_(tc, a, op, b)                                                 \
	ktest_compare((tc), __FILE__, __LINE__, #a " " #op " " #b, (a), (b),     \
		      [](const auto &x_, const auto &y_) { return x_ op y_; })

#define KTEST_EXPECT_EQ(tc, a, b) ((void)KTEST_CMP_(tc, a, ==, b))
#define KTEST_EXPECT_NE(tc, a, b) ((void)KTEST_CMP_(tc, a, !=, b))
#define KTEST_EXPECT_LT(tc, a, b) ((void)KTEST_CMP_(tc, a, <, b))
#define KTEST_EXPECT_LE(tc, a, b) ((void)KTEST_CMP_(tc, a, <=, b))
#define KTEST_EXPECT_GT(tc, a, b) ((void)KTEST_CMP_(tc, a, >, b))
#define KTEST_EXPECT_GE(tc, a, b) ((void)KTEST_CMP_(tc, a, >=, b))

/* The same, stopping the case on failure. */
#define KTEST_ASSERT_EQ(tc, a, b)                                                \
	do {                                                                     \
		if (!KTEST_CMP_(tc, a, ==, b))                                   \
			return;                                                  \
	} while (0)

/* KTEST_SUITE(name, cases[, init]): registers a suite in the image's table. */
#define KTEST_SUITE(sname, case_array, ...)                                      \
	static struct ktest_suite __ktest_suite_##sname = {                      \
		#sname, case_array, ARRAY_SIZE(case_array), ##__VA_ARGS__ };     \
	static struct ktest_suite *__ktest_ptr_##sname __used                    \
		__section(".ktest_suites") = &__ktest_suite_##sname

#endif
