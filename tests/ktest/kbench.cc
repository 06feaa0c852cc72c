/* Runs the in-kernel micro-benchmarks of a test image (see <tarel/kbench.h>).
 * Benchmarks whose names begin with "selftest_" check the counting itself
 * and run only when named.
 *
 * Every figure is a difference of two time-stamp-counter readings, taken
 * by one routine whether the operation is the real one or the empty one,
 * so the two runs execute the same instructions outside the operation and
 * their difference is exactly the operations' own instructions. */

#include <asm/msr.h>
#include <tarel/console.h>
#include <tarel/init.h>
#include <tarel/kbench.h>
#include <tarel/kernel.h>
#include <tarel/kstrtox.h>
#include <tarel/ktest.h>
#include <tarel/printk.h>
#include <tarel/string.h>

extern "C" {
extern struct kbench *__kbench_start[], *__kbench_end[];
}

static const char *kbench_selection;
static unsigned long kbench_iters_override;

static int __init kbench_setup(char *str)
{
	kbench_selection = str && *str ? str : "all";
	return 0;
}
early_param("bench", kbench_setup);

static int __init kbench_iters_setup(char *str)
{
	if (!str || kstrtoul(str, 0, &kbench_iters_override) || !kbench_iters_override)
		return -EINVAL;
	return 0;
}
early_param("bench_iters", kbench_iters_setup);

extern "C" bool kbench_requested(void)
{
	return kbench_selection != nullptr;
}

static noinline void kbench_empty(struct kbench *b)
{
	__asm__ __volatile__("" ::: "memory");
}

/* Counts n runs of op: as one stretch, or, for benchmarks with per-operation
 * hooks, each operation on its own with the hooks (when run_hooks) outside
 * the counted stretches.  A failed prepare ends the run; its count is
 * returned in *done. */
static noinline u64 kbench_count(struct kbench *b, void (*op)(struct kbench *), unsigned long n,
				 bool run_hooks, unsigned long *done)
{
	u64 total = 0, t0;
	unsigned long i;

	if (!b->prepare && !b->finish) {
		t0 = rdtsc_ordered();
		for (i = 0; i < n; i++)
			op(b);
		total = rdtsc_ordered() - t0;
		*done = n;
		return total;
	}
	for (i = 0; i < n; i++) {
		if (run_hooks && b->prepare && b->prepare(b))
			break;
		t0 = rdtsc_ordered();
		op(b);
		total += rdtsc_ordered() - t0;
		if (run_hooks && b->finish)
			b->finish(b);
	}
	*done = i;
	return total;
}

/* Let every line reach the console at once, as the suites do. */
static void kbench_flush(void)
{
	console_lock();
	console_unlock();
}

/* Returns 0, or a negative error when the benchmark could not run. */
static int kbench_one(struct kbench *b)
{
	unsigned long n = kbench_iters_override ?: (b->iters ?: KBENCH_DEFAULT_ITERS);
	unsigned long done, warm = n < 16 ? n : 16;
	int err = 0;

	if (b->setup && (err = b->setup(b)))
		return err;
	if (b->bytes) {
		printk(KERN_INFO "bench %s: %lu %s\n", b->name, b->bytes(b), b->unit ?: "bytes/object");
		goto out;
	}
	(void)kbench_count(b, b->op, warm, true, &done);
	if (done != warm) {
		err = -ENOMEM;
		goto out;
	}
	{
		u64 real = kbench_count(b, b->op, n, true, &done);
		if (done != n) {
			err = -ENOMEM;
			goto out;
		}
		u64 empty = kbench_count(b, kbench_empty, n, false, &done);
		u64 diff = real > empty ? real - empty : 0;
		printk(KERN_INFO "bench %s: %llu insns/op\n", b->name, (diff + n / 2) / n);
	}
out:
	if (b->teardown)
		b->teardown(b);
	return err;
}

extern "C" int kbench_run_all(void)
{
	int run = 0, failed = 0;

	printk(KERN_INFO "bench: start (%s)\n", kbench_selection);
	kbench_flush();
	for (struct kbench **bp = __kbench_start; bp < __kbench_end; bp++) {
		struct kbench *b = *bp;
		bool self = strncmp(b->name, "selftest_", 9) == 0;
		if (!ktest_list_has(kbench_selection, b->name, !self))
			continue;
		int err = kbench_one(b);
		if (err) {
			printk(KERN_ERR "bench %s: FAIL (error %d)\n", b->name, err);
			failed++;
		}
		run++;
		kbench_flush();
	}
	printk(KERN_INFO "bench: %d run, %d failed\n", run, failed);
	kbench_flush();
	return failed;
}

/* The counter itself, checked by the runner's tests: 1,000 iterations of a
 * two-instruction loop and the count set-up measure 2,001 exactly.  Runs
 * only when named. */
static void selftest_loop(struct kbench *b)
{
	__asm__ __volatile__("mov $1000, %%ecx\n1: dec %%ecx\njnz 1b" ::: "ecx", "cc");
}
KBENCH(selftest_loop, .op = selftest_loop, .iters = 100);
