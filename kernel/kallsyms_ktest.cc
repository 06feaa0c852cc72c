/* The symbol table the build generated for this very image, and the
 * back-traces the unwinder records on the running stack. */
#include <asm/sections.h>
#include <asm/unwind.h>
#include <tarel/cred.h>
#include <tarel/errno.h>
#include <tarel/kallsyms.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/perf_event.h>
#include <tarel/printk.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

extern "C" {
extern bool orc_init;
}

static bool starts_with(const char *s, const char *prefix)
{
	return strncmp(s, prefix, strlen(prefix)) == 0;
}

static void names_and_addresses_round_trip(struct ktest_case *tc)
{
	char buf[KSYM_SYMBOL_LEN];
	unsigned long size, offset;
	unsigned long addr = (unsigned long)&sprint_symbol;

	KTEST_EXPECT_EQ(tc, kallsyms_lookup_name("sprint_symbol"), addr);
	KTEST_EXPECT_EQ(tc, kallsyms_lookup_name("no_such_symbol_anywhere"), 0UL);

	sprint_symbol(buf, addr);
	KTEST_EXPECT(tc, starts_with(buf, "sprint_symbol+0x0/0x"));
	sprint_symbol(buf, addr + 3);
	KTEST_EXPECT(tc, starts_with(buf, "sprint_symbol+0x3/0x"));
	sprint_symbol_no_offset(buf, addr + 3);
	KTEST_EXPECT(tc, strcmp(buf, "sprint_symbol") == 0);

	KTEST_ASSERT(tc, kallsyms_lookup_size_offset(addr, &size, &offset));
	KTEST_EXPECT_EQ(tc, offset, 0UL);
	KTEST_EXPECT(tc, size > 0 && size < 4096);

	/* A return address just past a function's end names that function,
	 * with the offset equal to its size. */
	sprint_backtrace(buf, addr + size);
	char want[KSYM_SYMBOL_LEN];
	snprintf(want, sizeof(want), "sprint_symbol+%#lx/%#lx", size, size);
	KTEST_EXPECT(tc, strcmp(buf, want) == 0);

	/* The same through the formatting engine. */
	snprintf(buf, sizeof(buf), "%ps|%pS", (void *)addr, (void *)(addr + 1));
	snprintf(want, sizeof(want), "sprint_symbol|sprint_symbol+0x1/%#lx", size);
	KTEST_EXPECT(tc, strcmp(buf, want) == 0);
}

static void addresses_without_symbol(struct ktest_case *tc)
{
	char buf[KSYM_SYMBOL_LEN];

	KTEST_EXPECT(tc, !is_ksym_addr(0x1000));
	sprint_symbol(buf, 0x1000);
	KTEST_EXPECT(tc, strcmp(buf, "0x1000") == 0);
	KTEST_EXPECT_EQ(tc, lookup_symbol_name(0x1000, buf), -ERANGE);
}

static void data_symbols_are_kept(struct ktest_case *tc)
{
	char name[KSYM_NAME_LEN];

	KTEST_EXPECT_EQ(tc, lookup_symbol_name((unsigned long)&orc_init, name), 0);
	KTEST_EXPECT(tc, strcmp(name, "orc_init") == 0);
}

/* A chain of frames whose return addresses the trace must hold. */
static struct stack_trace chain_trace;
static unsigned long chain_entries[16];

static noinline void chain_leaf(void)
{
	chain_trace.entries = chain_entries;
	chain_trace.max_entries = ARRAY_SIZE(chain_entries);
	chain_trace.nr_entries = 0;
	chain_trace.skip = 0;
	save_stack_trace(&chain_trace);
	barrier();
}

static noinline void chain_middle(void)
{
	chain_leaf();
	barrier();
}

static noinline void chain_top(void)
{
	chain_middle();
	barrier();
}

static bool trace_has(const char *name)
{
	char buf[KSYM_SYMBOL_LEN];

	for (unsigned int i = 0; i < chain_trace.nr_entries; i++) {
		if (chain_entries[i] == ULONG_MAX)
			break;
		sprint_backtrace(buf, chain_entries[i]);
		if (starts_with(buf, name) && buf[strlen(name)] == '+')
			return true;
	}
	return false;
}

static void saved_trace_follows_the_calls(struct ktest_case *tc)
{
	if (!orc_init)
		unwind_init();
	KTEST_ASSERT(tc, orc_init);

	chain_top();
	KTEST_ASSERT(tc, chain_trace.nr_entries >= 4);
	/* The first entry is the caller of save_stack_trace. */
	char buf[KSYM_SYMBOL_LEN];
	sprint_backtrace(buf, chain_entries[0]);
	KTEST_EXPECT(tc, starts_with(buf, "chain_leaf+"));
	KTEST_EXPECT(tc, trace_has("chain_middle"));
	KTEST_EXPECT(tc, trace_has("chain_top"));
	KTEST_EXPECT(tc, trace_has("saved_trace_follows_the_calls"));
}

/* Who may see kernel addresses, by kptr_restrict, the perf-events paranoia
 * and the reader's CAP_SYSLOG. */
static void address_display_policy(struct ktest_case *tc)
{
	struct cred with = init_cred, without = init_cred;
	int saved_restrict = kptr_restrict, saved_paranoid = sysctl_perf_event_paranoid;
	struct {
		int restrict_level, paranoid;
		const struct cred *cred;
		bool shown;
	} cases[] = {
		{ 0, 1, &without, true },  { 0, -1, &without, true }, { 0, 2, &without, false },
		{ 0, 3, &with, true },     { 1, 1, &without, false }, { 1, 3, &with, true },
		{ 2, -1, &with, false },   { 3, 3, &with, false },
	};

	without.cap_effective.cap[CAP_TO_INDEX(CAP_SYSLOG)] &= ~CAP_TO_MASK(CAP_SYSLOG);
	for (const auto &c : cases) {
		kptr_restrict = c.restrict_level;
		sysctl_perf_event_paranoid = c.paranoid;
		if (kallsyms_show_value(c.cred) != c.shown) {
			ktest_note(tc, "kptr_restrict %d, paranoid %d, %s CAP_SYSLOG", c.restrict_level,
				   c.paranoid, c.cred == &with ? "with" : "without");
			KTEST_EXPECT(tc, false);
		}
	}
	kptr_restrict = saved_restrict;
	sysctl_perf_event_paranoid = saved_paranoid;
}

static struct ktest_case kallsyms_cases[] = {
	KTEST_CASE(names_and_addresses_round_trip),
	KTEST_CASE(addresses_without_symbol),
	KTEST_CASE(data_symbols_are_kept),
	KTEST_CASE(saved_trace_follows_the_calls),
	KTEST_CASE(address_display_policy),
};

KTEST_SUITE(kallsyms, kallsyms_cases);
