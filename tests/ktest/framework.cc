/* Runs the in-kernel test suites of a test image.
 *
 * Each case's name is printed as it starts ("ktest: <suite>.<case> start")
 * and again with its result, so that the log of a boot that hangs or
 * crashes names the case it was in.
 *
 * Suites are selected with the early option "ktest=": a comma-separated
 * list of suite names, or "all" (the default), or "timed" (the timed
 * cases of every suite, see KTEST_TIMED).  Suites whose names begin
 * with "selftest_" check the test harness itself (a failing case, an early
 * exception, a hang), and suites whose names begin with "fault_" provoke a
 * kernel fault on purpose (a bug report, a panic) for a boot test to read:
 * both run only when named.  A boot given "bench=" runs
 * the benchmarks (kbench.cc) instead. */

#include <tarel/atomic.h>
#include <tarel/bug.h>
#include <tarel/console.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/gfp.h>
#include <tarel/init.h>
#include <tarel/kbench.h>
#include <tarel/kernel.h>
#include <tarel/mmzone.h>
#include <tarel/ktest.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/kthread.h>
#include <tarel/sched.h>
#include <tarel/sched/types.h>
#include <tarel/sprintf.h>
#include <tarel/stdarg.h>
#include <tarel/string.h>
#include <tarel/vmstat.h>

extern "C" {
extern struct ktest_suite *__ktest_suites_start[], *__ktest_suites_end[];
extern ktest_early_fn __ktest_early_start[], __ktest_early_end[];
}

static const char *ktest_selection = "all";
static bool ktest_exact_time;

static int __init ktest_exact_time_setup(char *str)
{
	ktest_exact_time = true;
	return 0;
}
early_param("ktest_exact_time", ktest_exact_time_setup);

extern "C" bool ktest_time_is_exact(void)
{
	return ktest_exact_time;
}

static int __init ktest_setup(char *str)
{
	if (str && *str)
		ktest_selection = str;
	for (ktest_early_fn *fn = __ktest_early_start; fn < __ktest_early_end; fn++)
		(*fn)();
	return 0;
}
early_param("ktest", ktest_setup);

extern "C" bool ktest_list_has(const char *list, const char *name, bool in_all)
{
	const char *p = list;
	size_t len = strlen(name);

	while (*p) {
		const char *end = strchrnul(p, ',');
		size_t n = end - p;
		if ((n == 3 && !strncmp(p, "all", 3) && in_all) || (n == len && !strncmp(p, name, n)))
			return true;
		p = *end ? end + 1 : end;
	}
	return false;
}

static bool suite_selected(const char *name)
{
	bool in_all = strncmp(name, "selftest_", 9) != 0 && strncmp(name, "fault_", 6) != 0;

	return ktest_list_has(ktest_selection, name, in_all) ||
	       (in_all && ktest_list_has(ktest_selection, "timed", false));
}

/* Only the timed cases of a suite that "timed" selected, not by name. */
static bool only_timed(const char *suite)
{
	return ktest_list_has(ktest_selection, "timed", false) &&
	       !ktest_list_has(ktest_selection, suite, true);
}

static bool has_timed_cases(const struct ktest_suite *suite)
{
	for (unsigned int i = 0; i < suite->nr_cases; i++)
		if (suite->cases[i].flags & KTEST_TIMED)
			return true;
	return false;
}

/* Let every line reach the console at once: a hang or a crash in the next
 * case must not swallow this one's result. */
static void ktest_flush(void)
{
	console_lock();
	console_unlock();
}

extern "C" void ktest_fail(struct ktest_case *tc, const char *file, int line, const char *what)
{
	tc->failed = true;
	printk(KERN_ERR "ktest:   %s:%d: expected %s\n", file, line, what);
	ktest_flush();
}

static int ktest_format_value(char *buf, size_t size, struct ktest_value v)
{
	switch (v.kind) {
	case ktest_value::SIGNED:
		return v.s < -9 || v.s > 9 ? scnprintf(buf, size, "%lld (%#llx)", v.s, (unsigned long long)v.s)
					   : scnprintf(buf, size, "%lld", v.s);
	case ktest_value::UNSIGNED:
		return v.u > 9 ? scnprintf(buf, size, "%llu (%#llx)", v.u, v.u)
			       : scnprintf(buf, size, "%llu", v.u);
	case ktest_value::POINTER:
		return scnprintf(buf, size, "%px", v.p);
	}
	return 0;
}

extern "C" void ktest_fail_values(struct ktest_case *tc, const char *file, int line,
				  const char *what, struct ktest_value a, struct ktest_value b)
{
	char va[48], vb[48];

	ktest_format_value(va, sizeof(va), a);
	ktest_format_value(vb, sizeof(vb), b);
	tc->failed = true;
	printk(KERN_ERR "ktest:   %s:%d: expected %s (left: %s, right: %s)\n", file, line, what, va, vb);
	ktest_flush();
}

extern "C" void ktest_note(struct ktest_case *tc, const char *fmt, ...)
{
	char buf[256];
	va_list args;

	va_start(args, fmt);
	vscnprintf(buf, sizeof(buf), fmt, args);
	va_end(args);
	printk(KERN_INFO "ktest:   %s: %s\n", tc->name, buf);
	ktest_flush();
}

extern "C" unsigned long ktest_free_pages(void)
{
	struct zone *zone;
	unsigned long sum = 0;

	drain_local_pages(NULL);
	for_each_populated_zone(zone)
		sum += zone_page_state_snapshot(zone, NR_FREE_PAGES);
	return sum;
}

extern "C" void ktest_alone_begin(int *policy, int *prio)
{
	unsigned long now = ktest_free_pages(), settling;
	struct sched_param top = { .sched_priority = MAX_RT_PRIO - 1 };

	do {
		settling = now;
		rcu_barrier();
		now = ktest_free_pages();
	} while (now != settling);

	*policy = (int)current->policy;
	*prio = (int)current->rt_priority;
	WARN_ON(sched_setscheduler_nocheck(current, SCHED_FIFO, &top));
}

extern "C" void ktest_alone_end(int policy, int prio)
{
	struct sched_param saved = { .sched_priority = prio };

	WARN_ON(sched_setscheduler_nocheck(current, policy, &saved));
}

static struct cpumask ktest_runner_mask;

extern "C" const struct cpumask *ktest_runner_cpus(void)
{
	return &ktest_runner_mask;
}

extern "C" int ktest_share_cpu(struct task_struct *t)
{
	return set_cpus_allowed_ptr(t, cpumask_of(raw_smp_processor_id()));
}

extern "C" struct task_struct *ktest_thread_on(unsigned int cpu, int (*fn)(void *), void *data,
					       const char *name)
{
	struct task_struct *t = kthread_create(fn, data, "%s/%u", name, cpu);

	if (IS_ERR(t))
		return nullptr;
	get_task_struct(t);
	kthread_bind(t, cpu);
	wake_up_process(t);
	return t;
}

extern "C" int ktest_thread_stop(struct task_struct *t)
{
	int ret = kthread_stop(t);

	put_task_struct(t);
	return ret;
}

extern "C" void ktest_gather(atomic_t *arrived, int n)
{
	atomic_inc(arrived);
	while (atomic_read(arrived) < n)
		cpu_relax();
}

extern "C" void ktest_sleep_until_stopped(void)
{
	for (;;) {
		set_current_state(TASK_INTERRUPTIBLE);
		if (kthread_should_stop())
			break;
		schedule();
	}
	__set_current_state(TASK_RUNNING);
}

static char ktest_log_buf[8192];
static size_t ktest_log_len;

static void ktest_log_write(struct console *con, const char *s, unsigned int n)
{
	n = min((size_t)n, sizeof(ktest_log_buf) - 1 - ktest_log_len);
	memcpy(ktest_log_buf + ktest_log_len, s, n);
	ktest_log_len += n;
	ktest_log_buf[ktest_log_len] = 0;
}

static struct console ktest_log_console = {
	.name = "ktestlog",
	.write = ktest_log_write,
	.flags = CON_ENABLED | CON_ANYTIME,
	.index = 0,
};

/* The capture console is put in front of the list directly, under the
 * console lock: registering would make it a chosen console of the
 * running system.  What was pending is flushed first, so that only text
 * printed from now on is captured. */
extern "C" void ktest_log_start(void)
{
	ktest_flush();
	console_lock();
	ktest_log_len = 0;
	ktest_log_buf[0] = 0;
	ktest_log_console.next = console_drivers;
	console_drivers = &ktest_log_console;
	console_unlock();
}

extern "C" void ktest_log_stop(void)
{
	ktest_flush();
	console_lock();
	for (struct console **c = &console_drivers; *c; c = &(*c)->next) {
		if (*c == &ktest_log_console) {
			*c = ktest_log_console.next;
			break;
		}
	}
	console_unlock();
}

extern "C" bool ktest_log_has(const char *text)
{
	return strstr(ktest_log_buf, text) != nullptr;
}

/* The runner's scheduling state, which every case must leave as it found
 * it: a runner left at a real-time priority (a policy not given back, a
 * priority lent through a lock and never returned) starves the threads
 * later cases wait for on its processor. */
struct runner_sched {
	unsigned int policy, rt_priority;
	int static_prio, prio;

	static runner_sched now()
	{
		return { current->policy, current->rt_priority, current->static_prio,
			 current->prio };
	}
	bool operator==(const runner_sched &) const = default;
};

/* Gives the runner back the policy and nice value it had; a priority
 * still lent to it stays until its lender lets go. */
static void runner_sched_restore(const runner_sched &was)
{
	struct sched_param sp = { .sched_priority = (int)was.rt_priority };

	WARN_ON(sched_setscheduler_nocheck(current, (int)was.policy, &sp));
	if (was.policy == SCHED_NORMAL || was.policy == SCHED_BATCH)
		set_user_nice(current, PRIO_TO_NICE(was.static_prio));
}

extern "C" int ktest_run_all(void)
{
	int passed = 0, failed = 0, skipped = 0;

	/* A boot asked to measure does only that. */
	if (kbench_requested())
		return kbench_run_all();

	printk(KERN_INFO "ktest: start (%s)\n", ktest_selection);
	cpumask_copy(&ktest_runner_mask, current->cpus_ptr);
	for (struct ktest_suite **sp = __ktest_suites_start; sp < __ktest_suites_end; sp++) {
		struct ktest_suite *suite = *sp;
		if (!suite_selected(suite->name) || (only_timed(suite->name) && !has_timed_cases(suite)))
			continue;
		if (suite->init && suite->init()) {
			printk(KERN_INFO "ktest: %s skipped\n", suite->name);
			continue;
		}
		for (unsigned int i = 0; i < suite->nr_cases; i++) {
			struct ktest_case *tc = &suite->cases[i];

			if (!(tc->flags & KTEST_TIMED) && only_timed(suite->name))
				continue;
			if ((tc->flags & KTEST_TIMED) && !ktest_exact_time) {
				printk(KERN_INFO "ktest: %s.%s skipped: it judges time, which follows the host here\n",
				       suite->name, tc->name);
				skipped++;
				continue;
			}
			/* Every case starts on the boot processor, whatever the
			 * one before it did with the runner's affinity: cases
			 * that use the other processors name them. */
			WARN_ON(set_cpus_allowed_ptr(current, cpumask_of(0)));
			/* Named before it runs: a hang or a crash inside it
			 * is then pinned on it. */
			printk(KERN_INFO "ktest: %s.%s start\n", suite->name, tc->name);
			ktest_flush();
			tc->failed = false;
			runner_sched before = runner_sched::now();
			tc->run(tc);
			runner_sched after = runner_sched::now();
			if (!(after == before)) {
				printk(KERN_ERR "ktest: %s.%s left the runner at policy %u priority %u (%d, effective %d), found at %u %u (%d, %d)\n",
				       suite->name, tc->name, after.policy, after.rt_priority,
				       after.static_prio, after.prio, before.policy,
				       before.rt_priority, before.static_prio, before.prio);
				tc->failed = true;
				runner_sched_restore(before);
			}
			if (tc->failed)
				failed++;
			else
				passed++;
			printk(KERN_INFO "ktest: %s.%s %s\n", suite->name, tc->name,
			       tc->failed ? "FAIL" : "ok");
			ktest_flush();
		}
	}
	WARN_ON(set_cpus_allowed_ptr(current, &ktest_runner_mask));
	if (skipped)
		printk(KERN_INFO "ktest: %d timed cases skipped (they run in boots with ktest_exact_time)\n",
		       skipped);
	printk(KERN_INFO "ktest: %d passed, %d failed\n", passed, failed);
	ktest_flush();
	return failed;
}
