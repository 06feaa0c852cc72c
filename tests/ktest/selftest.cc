/* Suites that check the test harness: each must make the host runner
 * report a failure.  They run only when named in "ktest=". */

#include <linux/kernel.h>
#include <linux/ktest.h>

static void failing_case(struct ktest_case *tc)
{
	KTEST_EXPECT(tc, 1 + 1 == 3);
}

static struct ktest_case selftest_fail_cases[] = {
	KTEST_CASE(failing_case),
};
KTEST_SUITE(selftest_fail, selftest_fail_cases);

/* A read through a non-canonical address: a general-protection fault with
 * no fix-up, which the early exception handler reports and halts on. */
static void early_exception_case(struct ktest_case *tc)
{
	volatile unsigned long *bad = (volatile unsigned long *)0x8000000000000000UL;
	(void)*bad;
}

static struct ktest_case selftest_panic_cases[] = {
	KTEST_CASE(early_exception_case),
};
KTEST_SUITE(selftest_panic, selftest_panic_cases);

static void hanging_case(struct ktest_case *tc)
{
	for (;;)
		__asm__ __volatile__("pause");
}

static struct ktest_case selftest_hang_cases[] = {
	KTEST_CASE(hanging_case),
};
KTEST_SUITE(selftest_hang, selftest_hang_cases);
