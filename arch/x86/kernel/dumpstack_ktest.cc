/* An oops on purpose: a kernel UD2 that is no WARN or BUG site.  Until
 * processes exist no task can die in its place, so a die notifier takes
 * the oops event ("stop") and moves the instruction pointer past the
 * UD2; the report itself (header, registers, call trace) is checked by
 * the boot test that runs this suite, in the runner's expected-oops mode.
 * The suite runs only when named. */
#include <asm/ptrace.h>
#include <asm/unwind.h>
#include <tarel/kdebug.h>
#include <tarel/kernel.h>
#include <tarel/bug.h>
#include <tarel/ktest.h>
#include <tarel/notifier.h>
#include <tarel/panic.h>

extern "C" bool orc_init;

static int oops_events;

static int take_the_oops(struct notifier_block *nb, unsigned long val, void *data)
{
	struct die_args *args = static_cast<struct die_args *>(data);

	if (val != DIE_OOPS)
		return NOTIFY_DONE;
	oops_events++;
	args->regs->ip += 2;	/* past the UD2 */
	return NOTIFY_STOP;
}

static struct notifier_block oops_nb = {
	.notifier_call = take_the_oops,
	.next = nullptr,
	.priority = 0,
};

static noinline void invalid_opcode_helper(void)
{
	asm volatile("ud2");
}

static noinline void kernel_ud2_oopses_and_is_taken_by_the_notifier(struct ktest_case *tc)
{
	KTEST_ASSERT(tc, register_die_notifier(&oops_nb) == 0);
	/* The second oops of the boot is numbered [#2]. */
	invalid_opcode_helper();
	invalid_opcode_helper();
	unregister_die_notifier(&oops_nb);

	KTEST_EXPECT_EQ(tc, oops_events, 2);
	KTEST_EXPECT(tc, test_taint(TAINT_DIE));
}

static struct ktest_case selftest_oops_cases[] = {
	KTEST_CASE(kernel_ud2_oopses_and_is_taken_by_the_notifier),
};

/* The start-up sequence sorts the unwind tables; a test image entered
 * before that step does it here, so that the report carries a reliable
 * trace. */
static int oops_suite_init(void)
{
	if (!orc_init)
		unwind_init();
	return 0;
}

KTEST_SUITE(selftest_oops, selftest_oops_cases, oops_suite_init);

/* A WARN for the panic boots (panic_on_warn=1, panic=N). */
static noinline void warn_for_panic_helper(void)
{
	WARN(1, "dumpstack_ktest: a warning on purpose\n");
}

static void warning_under_panic_on_warn(struct ktest_case *tc)
{
	warn_for_panic_helper();
	/* Reached only without panic_on_warn. */
	KTEST_EXPECT(tc, test_taint(TAINT_WARN));
}

static struct ktest_case selftest_warn_cases[] = {
	KTEST_CASE(warning_under_panic_on_warn),
};

KTEST_SUITE(selftest_warn, selftest_warn_cases);
