/* Suites that check the test harness: each must make the host runner
 * report a failure.  They run only when named in "ktest=" (the early
 * exception has its own option). */

#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>

static void failing_case(struct ktest_case *tc)
{
	KTEST_EXPECT(tc, 1 + 1 == 3);
}

/* A failed comparison prints both of its values. */
static void failing_comparison(struct ktest_case *tc)
{
	int two = 2;

	KTEST_EXPECT_EQ(tc, two, -3);
	KTEST_EXPECT_LT(tc, 40UL + two, 7UL);
}

static struct ktest_case selftest_fail_cases[] = {
	KTEST_CASE(failing_case),
	KTEST_CASE(failing_comparison),
};
KTEST_SUITE(selftest_fail, selftest_fail_cases);

/* A read through a non-canonical address during the early option pass,
 * before the final trap table exists: a general-protection fault with no
 * fix-up, which the early exception handler reports and halts on.  The
 * option "ktest_early_fault" asks for it. */
static int __init ktest_early_fault(char *str)
{
	volatile unsigned long *bad = (volatile unsigned long *)0x8000000000000000UL;
	(void)*bad;
	return 0;
}
early_param("ktest_early_fault", ktest_early_fault);

static void hanging_case(struct ktest_case *tc)
{
	for (;;)
		__asm__ __volatile__("pause");
}

static struct ktest_case selftest_hang_cases[] = {
	KTEST_CASE(hanging_case),
};
KTEST_SUITE(selftest_hang, selftest_hang_cases);
