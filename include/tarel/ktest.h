/* In-kernel tests: suites compiled into the test image only, registered in
 * a table beside the code they test, and run by the start-up sequence of a
 * test build.  Each case prints one result line on the console at once:
 *
 *   ktest: <suite>.<case> ok
 *   ktest: <suite>.<case> FAIL (<file>:<line>: <expression>)
 *
 * and the run ends with "ktest: N passed, N failed".  The early option
 * "ktest=" selects suites by name (a comma-separated list; "all" or no
 * option runs every suite). */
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
};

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
}

/* The same for the rest of a scope. */
struct ktest_alone {
	int policy, prio;

	ktest_alone() { ktest_alone_begin(&policy, &prio); }
	~ktest_alone() { ktest_alone_end(policy, prio); }
	ktest_alone(const ktest_alone &) = delete;
	ktest_alone &operator=(const ktest_alone &) = delete;
};

#define KTEST_CASE(fn) { #fn, fn, false }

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

#define KTEST_EXPECT_EQ(tc, a, b) KTEST_EXPECT(tc, (a) == (b))

/* KTEST_SUITE(name, cases[, init]): registers a suite in the image's table. */
#define KTEST_SUITE(sname, case_array, ...)                                      \
	static struct ktest_suite __ktest_suite_##sname = {                      \
		#sname, case_array, ARRAY_SIZE(case_array), ##__VA_ARGS__ };     \
	static struct ktest_suite *__ktest_ptr_##sname __used                    \
		__section(".ktest_suites") = &__ktest_suite_##sname

#endif
