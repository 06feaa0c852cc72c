/* The boot memory test: free memory is written with patterns and read
 * back before the page allocator gets it; words that do not hold their
 * pattern are reserved so that nobody ever uses them. */
#include <asm/page.h>
#include <tarel/bug.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/memblock.h>
#include <tarel/printk.h>

/* The last pass uses the first pattern, 0, so tested memory is left
 * zeroed.  The last pattern is "TARELrlz" read as a little-endian word. */
static const u64 patterns[] __initconst = {
	0,
	0xffffffffffffffffULL,
	0x5555555555555555ULL,
	0xaaaaaaaaaaaaaaaaULL,
	0x1111111111111111ULL,
	0x2222222222222222ULL,
	0x4444444444444444ULL,
	0x8888888888888888ULL,
	0x3333333333333333ULL,
	0x6666666666666666ULL,
	0x9999999999999999ULL,
	0xccccccccccccccccULL,
	0x7777777777777777ULL,
	0xbbbbbbbbbbbbbbbbULL,
	0xddddddddddddddddULL,
	0xeeeeeeeeeeeeeeeeULL,
	0x7a6c724c45524154ULL,
};

/* Number of passes; 0: no test. */
static unsigned int memtest_pattern __initdata;

/* Patterns are printed most significant memory byte first. */
static u64 __init pattern_bytes(u64 pattern)
{
	return __builtin_bswap64(pattern);
}

static void __init reserve_bad_mem(u64 pattern, phys_addr_t start_bad, phys_addr_t end_bad)
{
	WARN_ONCE(1, "Bad RAM detected. Use memtest86+ to perform a thorough test\nand the memmap= parameter to reserve the bad areas.");
	pr_info("  %016llx bad mem addr %pa - %pa reserved\n", pattern_bytes(pattern), &start_bad, &end_bad);
	memblock_reserve(start_bad, end_bad - start_bad);
}

/* Writes every 64-bit word of the range, then reads them back; each run
 * of consecutive failing words is reserved. */
static void __init memtest(u64 pattern, phys_addr_t start_phys, phys_addr_t size)
{
	volatile u64 *p, *start, *end;
	phys_addr_t start_bad, last_bad;
	phys_addr_t start_phys_aligned;
	const size_t incr = sizeof(pattern);

	start_phys_aligned = ALIGN(start_phys, incr);
	if (size < start_phys_aligned - start_phys)
		return;
	start = (volatile u64 *)__va(start_phys_aligned);
	end = start + (size - (start_phys_aligned - start_phys)) / incr;
	start_bad = 0;
	last_bad = 0;

	for (p = start; p < end; p++)
		*p = pattern;

	for (p = start; p < end; p++, start_phys_aligned += incr) {
		if (*p == pattern)
			continue;
		if (start_bad && start_phys_aligned == last_bad + incr) {
			last_bad += incr;
			continue;
		}
		if (start_bad)
			reserve_bad_mem(pattern, start_bad, last_bad + incr);
		start_bad = last_bad = start_phys_aligned;
	}
	if (start_bad)
		reserve_bad_mem(pattern, start_bad, last_bad + incr);
}

static void __init do_one_pass(u64 pattern, phys_addr_t start, phys_addr_t end)
{
	u64 i;
	phys_addr_t this_start, this_end;

	for_each_free_mem_range(i, NUMA_NO_NODE, MEMBLOCK_NONE, &this_start, &this_end, nullptr) {
		this_start = clamp_t(phys_addr_t, this_start, start, end);
		this_end = clamp_t(phys_addr_t, this_end, start, end);
		if (this_start < this_end) {
			pr_info("  %pa - %pa pattern %016llx\n", &this_start, &this_end, pattern_bytes(pattern));
			memtest(pattern, this_start, this_end - this_start);
		}
	}
}

/* "memtest[=n]": n passes, all patterns without a value. */
static int __init parse_memtest(char *arg)
{
	int ret = 0;

	if (arg)
		ret = kstrtouint(arg, 0, &memtest_pattern);
	else
		memtest_pattern = ARRAY_SIZE(patterns);
	return ret;
}
early_param("memtest", parse_memtest);

/* Tests the free memory within [start, end): pass i (from n - 1 down to 0)
 * uses pattern i modulo the table's size.  Must run after the direct map
 * covers the range and before the hand-over to the page allocator. */
extern "C" void __init early_memtest(phys_addr_t start, phys_addr_t end)
{
	unsigned int i;

	if (!memtest_pattern)
		return;

	pr_info("early_memtest: # of tests: %u\n", memtest_pattern);
	for (i = memtest_pattern; i-- > 0;)
		do_one_pass(patterns[i % ARRAY_SIZE(patterns)], start, end);
}
