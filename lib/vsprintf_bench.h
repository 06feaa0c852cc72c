/* The formats whose cost is measured both on the host (the kernel's
 * vsnprintf against the C library's) and in the test image, so the two
 * figures of one format sit side by side.  Plain data: it compiles in
 * either world.  X(name, format, arguments...). */
#ifndef TAREL_VSPRINTF_BENCH_H
#define TAREL_VSPRINTF_BENCH_H

#define VSPRINTF_BENCH_FORMATS(X)                                                      \
	X(int, "%d", -1234567)                                                           \
	X(hex_long, "%08lx", 0xbeef5UL)                                                  \
	X(str_padded, "[%-16s|%16s]", "kworker/0:1", "swapper")                         \
	X(mix, "cpu%u: irq %d at %#lx (%s) %llu ticks, %c%c %5d%%", 3U, -17, 0xfee00000UL, \
	  "edge", 123456789012ULL, 'o', 'k', 42)

#endif
