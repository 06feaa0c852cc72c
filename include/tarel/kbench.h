/* In-kernel micro-benchmarks: compiled into the test image only, registered
 * in a table beside the code they measure, and run instead of the test
 * suites when the early option "bench=" is given ("all", or a
 * comma-separated list of names; "bench_iters=N" overrides every count, for
 * a quick run).  Each prints one line:
 *
 *   bench <name>: <n> insns/op      (or: <n> bytes/object, for a memory figure)
 *
 * The host runner (scripts/bench.py) boots the image under QEMU with
 * "-icount shift=0": guest time then advances one nanosecond per guest
 * instruction and the time-stamp counter reads it, so a difference of two
 * reads is an exact instruction count, the same on every run.  A figure is
 * the count of N operations less that of N calls of an empty operation
 * (the counter reads and the loop), divided by N.
 *
 * Adding a benchmark: write <unit>_bench.cc next to <unit>.cc (the build
 * puts every *_bench.cc into the test image only) with, for example,
 *
 *	static void kmalloc_kfree(struct kbench *b)
 *	{
 *		kfree(kmalloc(b->arg, GFP_KERNEL));
 *	}
 *	KBENCH(kmalloc_64, .op = kmalloc_kfree, .arg = 64, .iters = 10000);
 *
 * then record its figure with "scripts/bench.py baseline" (which rewrites
 * bench/baseline.json from a fresh boot) and commit it with the benchmark;
 * a later commit that changes a figure on purpose does the same.  Fields
 * are given in the order of struct kbench.  Where the routine has a host
 * counterpart, add a row to bench/host as well (bench/host/hostbench.h). */
#ifndef _TAREL_KBENCH_H
#define _TAREL_KBENCH_H

#include <tarel/compiler.h>
#include <tarel/types.h>

struct kbench {
	const char *name;
	/* The operation measured; runs iters times after a short warm-up. */
	void (*op)(struct kbench *b);
	/* A parameter for op (a size, an order). */
	unsigned long arg;
	/* N; 0 takes KBENCH_DEFAULT_ITERS. */
	unsigned long iters;
	/* Optional, untimed, once before and after the run; a non-zero
	 * return from setup reports the benchmark as failed. */
	int (*setup)(struct kbench *b);
	void (*teardown)(struct kbench *b);
	/* Optional, untimed, around each operation: with either, each
	 * operation is timed on its own (and so is each empty one). */
	int (*prepare)(struct kbench *b);
	void (*finish)(struct kbench *b);
	/* A memory figure instead of an operation: its value and unit
	 * ("bytes/object"). */
	unsigned long (*bytes)(struct kbench *b);
	const char *unit;
	/* Whatever setup and prepare leave for op. */
	void *priv;
};

#define KBENCH_DEFAULT_ITERS 1000

extern "C" {
/* Runs the benchmarks "bench=" selected; returns the number that failed.
 * Called by the test image instead of the suites when "bench=" is given. */
int kbench_run_all(void);
bool kbench_requested(void);
}

/* KBENCH(name, .op = fn, ...): registers a benchmark in the image's table. */
#define KBENCH(bname, ...)                                                       \
	static struct kbench __kbench_##bname = { .name = #bname, __VA_ARGS__ };  \
	static struct kbench *__kbench_ptr_##bname __used                        \
		__section(".kbench") = &__kbench_##bname

#endif
