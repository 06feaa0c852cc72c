/* Runs the in-kernel test suites of a test image.
 *
 * Suites are selected with the early option "ktest=": a comma-separated
 * list of suite names, or "all" (the default).  Suites whose names begin
 * with "selftest_" check the test harness itself (a failing case, an early
 * exception, a hang) and run only when named. */

#include <tarel/console.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/printk.h>
#include <tarel/sprintf.h>
#include <tarel/stdarg.h>
#include <tarel/string.h>

extern "C" {
extern struct ktest_suite *__ktest_suites_start[], *__ktest_suites_end[];
extern ktest_early_fn __ktest_early_start[], __ktest_early_end[];
}

static const char *ktest_selection = "all";

static int __init ktest_setup(char *str)
{
	if (str && *str)
		ktest_selection = str;
	for (ktest_early_fn *fn = __ktest_early_start; fn < __ktest_early_end; fn++)
		(*fn)();
	return 0;
}
early_param("ktest", ktest_setup);

static bool suite_selected(const char *name)
{
	bool self = strncmp(name, "selftest_", 9) == 0;
	const char *p = ktest_selection;
	size_t len = strlen(name);

	while (*p) {
		const char *end = strchrnul(p, ',');
		size_t n = end - p;
		if ((n == 3 && !strncmp(p, "all", 3) && !self) || (n == len && !strncmp(p, name, n)))
			return true;
		p = *end ? end + 1 : end;
	}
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

extern "C" int ktest_run_all(void)
{
	int passed = 0, failed = 0;

	printk(KERN_INFO "ktest: start (%s)\n", ktest_selection);
	for (struct ktest_suite **sp = __ktest_suites_start; sp < __ktest_suites_end; sp++) {
		struct ktest_suite *suite = *sp;
		if (!suite_selected(suite->name))
			continue;
		if (suite->init && suite->init()) {
			printk(KERN_INFO "ktest: %s skipped\n", suite->name);
			continue;
		}
		for (unsigned int i = 0; i < suite->nr_cases; i++) {
			struct ktest_case *tc = &suite->cases[i];
			tc->failed = false;
			tc->run(tc);
			if (tc->failed)
				failed++;
			else
				passed++;
			printk(KERN_INFO "ktest: %s.%s %s\n", suite->name, tc->name,
			       tc->failed ? "FAIL" : "ok");
			ktest_flush();
		}
	}
	printk(KERN_INFO "ktest: %d passed, %d failed\n", passed, failed);
	ktest_flush();
	return failed;
}
