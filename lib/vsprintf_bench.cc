/* Formatting: the host benchmarks' formats, through snprintf. */

#include <tarel/kbench.h>
#include <tarel/kernel.h>
#include <tarel/sprintf.h>

#include "vsprintf_bench.h"

static char vsprintf_bench_buf[128];

#define VSPRINTF_BENCH(name, fmt, ...)                                                 \
	static void vsnprintf_##name(struct kbench *b)                                  \
	{                                                                                \
		snprintf(vsprintf_bench_buf, sizeof(vsprintf_bench_buf), fmt, __VA_ARGS__); \
	}                                                                                \
	KBENCH(vsnprintf_##name, .op = vsnprintf_##name, .iters = 1000);
VSPRINTF_BENCH_FORMATS(VSPRINTF_BENCH)
