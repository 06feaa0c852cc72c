/* The formatting engine and the number parsers as the image builds them:
 * freestanding, without the C library, with the kernel's own string and
 * character routines. */
#include <tarel/errno.h>
#include <tarel/jiffies.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/random.h>
#include <tarel/sched.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

/* Hidden from the compiler's format checking, which rejects a literal NULL
 * for %s even though the engine prints it as "(null)". */
static const char *volatile no_string;

static bool formats_to(const char *expect, int ret, const char *buf)
{
	return ret == (int)strlen(expect) && !strcmp(buf, expect);
}

static void conversions_and_flags(struct ktest_case *tc)
{
	char buf[64];
	int n;

	n = snprintf(buf, sizeof(buf), "%05d|%-4x|%#o|%+d|%.3s", -42, 0xab, 8, 0, "abcdef");
	KTEST_EXPECT(tc, formats_to("-0042|ab  |010|+0|abc", n, buf));
	n = snprintf(buf, sizeof(buf), "%lld %llu", (long long)S64_MIN, (unsigned long long)U64_MAX);
	KTEST_EXPECT(tc, formats_to("-9223372036854775808 18446744073709551615", n, buf));
	n = snprintf(buf, sizeof(buf), "%hhd %hd %zu %*d|", 255, 65535, (size_t)7, -3, 1);
	KTEST_EXPECT(tc, formats_to("-1 -1 7 1  |", n, buf));
	n = snprintf(buf, sizeof(buf), "%5c%s", 'a', no_string);
	KTEST_EXPECT(tc, formats_to("    a(null)", n, buf));
}

/* The bounded writers never pass the buffer and report the full length;
 * the scn forms report what was stored. */
static void truncation(struct ktest_case *tc)
{
	char buf[8];

	memset(buf, 'q', sizeof(buf));
	KTEST_EXPECT_EQ(tc, snprintf(buf, 4, "%s", "abcdef"), 6);
	KTEST_EXPECT(tc, !strcmp(buf, "abc") && buf[4] == 'q');
	KTEST_EXPECT_EQ(tc, scnprintf(buf, 4, "%s", "abcdef"), 3);
	KTEST_EXPECT_EQ(tc, snprintf(nullptr, 0, "%d", 12345), 5);
	KTEST_EXPECT_EQ(tc, scnprintf(buf, 0, "%d", 12345), 0);
	memset(buf, 'q', sizeof(buf));
	KTEST_EXPECT_EQ(tc, snprintf(buf, 6, "%10s", "abc"), 10);
	KTEST_EXPECT(tc, !strcmp(buf, "     ") && buf[6] == 'q');
}

static void pointers(struct ktest_case *tc)
{
	char buf[32];
	int n;

	n = snprintf(buf, sizeof(buf), "%px", (void *)0xffffffff81000000UL);
	KTEST_EXPECT(tc, formats_to("ffffffff81000000", n, buf));
	n = snprintf(buf, sizeof(buf), "%p", (void *)nullptr);
	KTEST_EXPECT(tc, formats_to("          (null)", n, buf));
	/* A plain %p never shows the address.  The key comes from the random
	 * instruction where the processor has it, else from the pool once it
	 * is ready (a work item fills it then); from then on it prints 8 zeros
	 * and a 32-bit hash, the same for the same address and different for
	 * another. */
	KTEST_ASSERT(tc, wait_for_random_bytes() == 0);
	for (int tries = 0; tries < 10 * HZ; tries++) {
		snprintf(buf, sizeof(buf), "%p", (void *)buf);
		if (strcmp(buf, "(____ptrval____)"))
			break;
		schedule_timeout_uninterruptible(1);
	}
	n = snprintf(buf, sizeof(buf), "%p", (void *)buf);
	KTEST_EXPECT_EQ(tc, n, 16);
	KTEST_EXPECT(tc, !strncmp(buf, "00000000", 8));
	char again[32], other[32];
	snprintf(again, sizeof(again), "%p", (void *)buf);
	snprintf(other, sizeof(other), "%p", (void *)(buf + 1));
	KTEST_EXPECT(tc, !strcmp(buf, again) && strcmp(buf, other));
}

static const char *format_const(const char *fmt, ...)
{
	va_list ap;
	const char *s;

	va_start(ap, fmt);
	s = kvasprintf_const(GFP_KERNEL, fmt, ap);
	va_end(ap);
	return s;
}

/* Constant text in the image's read-only data comes back itself, without
 * an allocation; the same text elsewhere is copied. */
static void constant_results_are_not_copied(struct ktest_case *tc)
{
	static const char constant[] = "a constant";
	static char writable[] = "a constant";
	const char *s;

	KTEST_EXPECT(tc, format_const(constant) == constant);
	KTEST_EXPECT(tc, format_const("%s", constant) == constant);
	s = format_const("%s", writable);
	KTEST_ASSERT(tc, s);
	KTEST_EXPECT(tc, s != writable && !strcmp(s, "a constant"));
	kfree_const(s);
	s = format_const("%s.", constant);
	KTEST_ASSERT(tc, s);
	KTEST_EXPECT(tc, !strcmp(s, "a constant."));
	kfree_const(s);
}

static void number_parsing(struct ktest_case *tc)
{
	int i = 0;
	unsigned long long ull = 0;
	char *end;

	KTEST_EXPECT(tc, kstrtoint("0x1F\n", 0, &i) == 0 && i == 31);
	KTEST_EXPECT_EQ(tc, kstrtoint("08", 0, &i), -EINVAL);
	KTEST_EXPECT_EQ(tc, kstrtoull("18446744073709551616", 10, &ull), -ERANGE);
	KTEST_EXPECT(tc, simple_strtoull("12abc", &end, 10) == 12 && *end == 'a');
	KTEST_EXPECT(tc, memparse("1G5", &end) == (1ULL << 30) && *end == '5');
}

static void option_lists(struct ktest_case *tc)
{
	int ints[10];
	char text[] = "7-";
	char *cur = text;
	int v;

	get_options("1,3-5,9", ARRAY_SIZE(ints), ints);
	KTEST_EXPECT(tc, ints[0] == 5 && ints[1] == 1 && ints[2] == 3 && ints[3] == 4 &&
				 ints[4] == 5 && ints[5] == 9);
	get_options("1,3-5,9", 3, ints);
	KTEST_EXPECT(tc, ints[0] == 2 && ints[1] == 1 && ints[2] == 3);
	KTEST_EXPECT(tc, get_option(&cur, &v) == 3 && v == 7 && *cur == '-');
	KTEST_EXPECT(tc, parse_option_str("nosmap,nopti", "nopti"));
	KTEST_EXPECT(tc, !parse_option_str("nosmap,nopti", "nop"));
}

static struct ktest_case vsprintf_cases[] = {
	KTEST_CASE(conversions_and_flags),
	KTEST_CASE(truncation),
	KTEST_CASE(pointers),
	KTEST_CASE(constant_results_are_not_copied),
	KTEST_CASE(number_parsing),
	KTEST_CASE(option_lists),
};
KTEST_SUITE(vsprintf, vsprintf_cases);
