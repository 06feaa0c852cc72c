/* Initcall levels: the registered initcalls follow the image's catalogue,
 * and do_one_initcall repairs what an initcall leaves behind. */

#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/kallsyms.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/preempt.h>
#include <tarel/string.h>

#include "initcall_catalogue.h"

extern "C" {
extern initcall_entry_t __initcall_start[], __initcall0_start[], __initcall1_start[],
	__initcall2_start[], __initcall3_start[], __initcall4_start[], __initcall5_start[],
	__initcall6_start[], __initcall7_start[], __initcall_end[];
extern initcall_entry_t __con_initcall_start[], __con_initcall_end[];
int do_one_initcall(initcall_t fn);
bool initcall_blacklisted(initcall_t fn);
}

static initcall_entry_t *const level_bounds[] = {
	__initcall_start, __initcall0_start, __initcall1_start, __initcall2_start,
	__initcall3_start, __initcall4_start, __initcall5_start, __initcall6_start,
	__initcall7_start, __initcall_end,
};

/* Every registered initcall of a level is in that level's catalogue, and
 * they run in catalogue order (a name may repeat, so the search goes on
 * from the last match). */
static unsigned int checked;

static void check_range(struct ktest_case *tc, const char *level, initcall_entry_t *begin,
			initcall_entry_t *end, const char *const *names, unsigned int count)
{
	unsigned int next = 0;

	for (initcall_entry_t *e = begin; e < end; e++) {
		char name[KSYM_SYMBOL_LEN];
		sprint_symbol_no_offset(name, (unsigned long)initcall_from_entry(e));
		unsigned int i = next;
		while (i < count && strcmp(names[i], name))
			i++;
		if (i == count) {
			ktest_note(tc, "%s initcall %s is out of catalogue order or not in it", level, name);
			KTEST_EXPECT(tc, i < count);
			continue;
		}
		next = i + 1;
		checked++;
	}
}

static void levels_follow_the_catalogue(struct ktest_case *tc)
{
	for (unsigned int l = 0; l < ARRAY_SIZE(initcall_catalogue); l++)
		check_range(tc, initcall_catalogue[l].level, level_bounds[l], level_bounds[l + 1],
			    initcall_catalogue[l].names, initcall_catalogue[l].count);
	check_range(tc, "console", __con_initcall_start, __con_initcall_end, initcalls_console,
		    ARRAY_SIZE(initcalls_console));
	ktest_note(tc, "%u registered initcalls in catalogue order", checked);
	KTEST_EXPECT(tc, checked > 0);
}

static int leaves_interrupts_off(void)
{
	local_irq_disable();
	return 7;
}

static int leaves_preemption_off(void)
{
	preempt_disable();
	return 0;
}

static int plain_initcall(void)
{
	return -19;
}

static void interrupts_and_preemption_are_repaired(struct ktest_case *tc)
{
	unsigned long flags;

	local_save_flags(flags);
	local_irq_enable();
	int count = preempt_count();

	KTEST_EXPECT_EQ(tc, do_one_initcall(leaves_interrupts_off), 7);
	KTEST_EXPECT(tc, !irqs_disabled());
	KTEST_EXPECT_EQ(tc, do_one_initcall(leaves_preemption_off), 0);
	KTEST_EXPECT_EQ(tc, preempt_count(), count);
	/* A failing initcall's result is passed through unchanged. */
	KTEST_EXPECT_EQ(tc, do_one_initcall(plain_initcall), -19);

	local_irq_restore(flags);
}

static void nothing_is_blacklisted_by_default(struct ktest_case *tc)
{
	KTEST_EXPECT(tc, !initcall_blacklisted(plain_initcall));
}

static struct ktest_case initcall_cases[] = {
	KTEST_CASE(levels_follow_the_catalogue),
	KTEST_CASE(interrupts_and_preemption_are_repaired),
	KTEST_CASE(nothing_is_blacklisted_by_default),
};
KTEST_SUITE(initcall, initcall_cases);
