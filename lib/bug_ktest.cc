/* WARN and BUG through the bug table: the report of a WARN (its text is
 * checked by the boot test that runs this suite), the taint it leaves, the
 * once-only sites and their clearing, and what report_bug says about
 * sites and non-sites. */
#include <asm/bug.h>
#include <asm/ptrace.h>
#include <asm/unwind.h>
#include <tarel/bug.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/panic.h>
#include <tarel/string.h>

extern "C" {
extern struct bug_entry __start___bug_table[], __stop___bug_table[];
extern bool orc_init;
}

/* Each printed report ends with an end-of-trace line, which advances
 * oops_id: the count of reports printed. */
static u64 reports(void)
{
	return READ_ONCE(oops_id);
}

static volatile int never;

static noinline bool warn_helper(int value)
{
	return WARN(value != 0, "bug_ktest: value %d is not zero\n", value);
}

static noinline void warn_with_message_reports_and_continues(struct ktest_case *tc)
{
	u64 before = reports();
	bool warned = warn_helper(42);

	KTEST_EXPECT(tc, warned);
	KTEST_EXPECT_EQ(tc, reports(), before + 1);
	KTEST_EXPECT(tc, test_taint(TAINT_WARN));
	KTEST_EXPECT(tc, strchr(print_tainted(), 'W') != nullptr);
	KTEST_EXPECT(tc, !warn_helper(0));
	KTEST_EXPECT_EQ(tc, reports(), before + 1);
}

static noinline bool once_site(int value)
{
	return WARN_ON_ONCE(value != 0);
}

static noinline bool once_message_site(int value)
{
	return WARN_ONCE(value != 0, "bug_ktest: once message\n");
}

static void once_sites_print_again_only_after_clearing(struct ktest_case *tc)
{
	u64 before = reports();

	/* The true result comes every time, the report only once. */
	KTEST_EXPECT(tc, once_site(1));
	KTEST_EXPECT(tc, once_site(1));
	KTEST_EXPECT(tc, once_message_site(1));
	KTEST_EXPECT(tc, once_message_site(1));
	KTEST_EXPECT_EQ(tc, reports(), before + 2);

	clear_warn_once_set();
	KTEST_EXPECT(tc, once_site(1));
	KTEST_EXPECT(tc, once_message_site(1));
	KTEST_EXPECT_EQ(tc, reports(), before + 4);
}

static noinline void bug_site(void)
{
	if (never)
		BUG();
}

static struct bug_entry *entry_of_this_file(bool warning)
{
	for (struct bug_entry *b = __start___bug_table; b < __stop___bug_table; b++)
		if (is_warning_bug(b) == warning && strstr(bug_file(b), "lib/bug_ktest.cc"))
			return b;
	return nullptr;
}

static void report_bug_tells_sites_apart(struct ktest_case *tc)
{
	struct pt_regs regs = {};
	struct bug_entry *bug;

	bug_site();
	bug = entry_of_this_file(false);
	KTEST_ASSERT(tc, bug != nullptr);
	KTEST_EXPECT_EQ(tc, *(const u16 *)bug_addr(bug), (u16)INSN_UD2);
	KTEST_EXPECT(tc, find_bug(bug_addr(bug)) == bug);

	/* A BUG site reports "kernel BUG at ..." and asks for an oops. */
	regs.ip = bug_addr(bug);
	regs.cs = 0x10;
	KTEST_EXPECT_EQ(tc, report_bug(bug_addr(bug), &regs), BUG_TRAP_TYPE_BUG);

	/* Ordinary code, and an address next to a site, are no sites. */
	KTEST_EXPECT_EQ(tc, report_bug((unsigned long)&report_bug_tells_sites_apart, &regs),
			BUG_TRAP_TYPE_NONE);
	KTEST_EXPECT(tc, find_bug(bug_addr(bug) + 1) == nullptr);
}

static struct ktest_case bug_cases[] = {
	KTEST_CASE(warn_with_message_reports_and_continues),
	KTEST_CASE(once_sites_print_again_only_after_clearing),
	KTEST_CASE(report_bug_tells_sites_apart),
};

/* The start-up sequence sorts the unwind tables; a test image entered
 * before that step does it here, so that the reports carry a reliable
 * trace. */
static int bug_suite_init(void)
{
	if (!orc_init)
		unwind_init();
	return 0;
}

KTEST_SUITE(bug, bug_cases, bug_suite_init);
