/* Host benchmarks: the kernel's library routines, compiled as the kernel
 * compiles them, against their C-library (or C++-library) counterparts on
 * the same inputs.  Each row times both sides in one run, alternating
 * between them, and reports both figures and their ratio (the
 * counterpart's time over the kernel's: above 1, the kernel's is faster).
 *
 * Adding a row: in any .cc file of bench/host (all are built into
 * build/host_bench), write a function that adds rows and register it:
 *
 *	HOST_BENCH(strlen_rows)
 *	{
 *		auto s = std::make_shared<std::string>(255, 'x');
 *		hostbench::add({"strlen/255", "strlen",
 *			[s](size_t n) { for (size_t i = 0; i < n; i++) hostbench::keep(k_strlen(s->c_str())); },
 *			[s](size_t n) { for (size_t i = 0; i < n; i++) hostbench::keep(strlen(s->c_str())); }});
 *	}
 *
 * Each side runs n operations per call.  A row whose operation changes its
 * input (a sort) gives a prepare function instead: it runs untimed before
 * each single operation of either side. */
#ifndef TAREL_HOSTBENCH_H
#define TAREL_HOSTBENCH_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <string>

namespace hostbench {

using Ops = std::function<void(size_t n)>;

struct Row {
	std::string name;	 /* what the kernel side runs: "memcpy_erms/4096" */
	std::string counterpart; /* what it runs against: "memcpy" */
	Ops tarel, other;
	std::function<void()> prepare; /* optional: untimed, before each operation */
	bool context = false;	       /* a comparison for context, with no target */
};

void add(Row row);

/* Keeps a result alive so the compiler cannot drop the call that made it. */
template <typename T> inline void keep(T &&value)
{
	benchmark::DoNotOptimize(value);
}

/* Calls a function through a pointer the compiler cannot see through, so
 * the C library's routines are called rather than expanded inline. */
template <typename F> inline F opaque(F fn)
{
	benchmark::DoNotOptimize(fn);
	return fn;
}

/* HOST_BENCH functions run from main, in no fixed order, after every
 * static object is built. */
struct Registrar {
	explicit Registrar(void (*fn)());
};

} // namespace hostbench

#define HOST_BENCH(fn)                                                           \
	static void fn();                                                        \
	static const hostbench::Registrar fn##_registrar(fn);                     \
	static void fn()

#endif
