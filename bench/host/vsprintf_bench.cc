/* Formatting: the kernel's snprintf against the C library's over the
 * formats the test image also measures (lib/vsprintf_bench.h). */
#include "hostbench.h"
#include "khost.h"
#include "lib/vsprintf_bench.h"

#include <cstdio>

namespace {

char out[128];

using format_fn = int (*)(char *, size_t, const char *, ...);

#define HOST_VSPRINTF_ROW(name, fmt, ...)                                          \
	{                                                                          \
		auto side = [](format_fn fn) -> hostbench::Ops {                   \
			return [=](size_t n) {                                     \
				format_fn f = hostbench::opaque(fn);               \
				for (size_t i = 0; i < n; i++)                     \
					hostbench::keep(f(out, sizeof(out), fmt, __VA_ARGS__)); \
			};                                                         \
		};                                                                 \
		hostbench::add({"vsnprintf/" #name, "snprintf", side(k_snprintf), side(snprintf)}); \
	}

} // namespace

HOST_BENCH(vsnprintf_rows)
{
	VSPRINTF_BENCH_FORMATS(HOST_VSPRINTF_ROW)
}
