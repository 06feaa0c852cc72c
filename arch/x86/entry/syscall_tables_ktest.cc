/* In-kernel suite of the system-call tables: slots the numbering leaves
 * unused answer -ENOSYS, filled slots reach the entries named for them,
 * and a call through a table unpacks its arguments from the frame as its
 * caller's ABI says. */
#include <asm/ptrace.h>
#include <asm/syscall.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/syscalls.h>

#define ENTRY(sym) extern "C" long sym(const struct pt_regs *);
ENTRY(__x64_sys_sched_yield)
ENTRY(__ia32_sys_sched_yield)
ENTRY(__x64_sys_sched_get_priority_max)
ENTRY(__ia32_sys_sched_get_priority_max)
ENTRY(__ia32_sys_sched_get_priority_min)
ENTRY(__x64_sys_sched_getattr)
ENTRY(__ia32_sys_nice)
#undef ENTRY

static void unused_slots_answer_enosys(struct ktest_case *tc)
{
	static const unsigned int unused_64[] = { 134, 174, 177, 178, 180, 185, 205, 211,
						  214, 215, 236, 335, 400, 511 };
	static const unsigned int unused_32[] = { 17,  31,  32,  35,  44,  53,  56,  58,
						  98,  112, 113, 127, 130, 137, 166, 167,
						  169, 188, 189, 222, 223, 251, 273, 285 };
	struct pt_regs regs = {};

	for (unsigned int nr : unused_64) {
		KTEST_EXPECT(tc, sys_call_table[nr] == sys_ni_syscall);
		KTEST_EXPECT_EQ(tc, sys_call_table[nr](&regs), (long)-ENOSYS);
	}
	for (unsigned int nr : unused_32) {
		KTEST_EXPECT(tc, ia32_sys_call_table[nr] == sys_ni_syscall);
		KTEST_EXPECT_EQ(tc, ia32_sys_call_table[nr](&regs), (long)-ENOSYS);
	}
}

static void slots_reach_their_entries(struct ktest_case *tc)
{
	KTEST_EXPECT(tc, sys_call_table[24] == __x64_sys_sched_yield);
	KTEST_EXPECT(tc, sys_call_table[146] == __x64_sys_sched_get_priority_max);
	KTEST_EXPECT(tc, sys_call_table[315] == __x64_sys_sched_getattr);
	KTEST_EXPECT(tc, ia32_sys_call_table[34] == __ia32_sys_nice);
	KTEST_EXPECT(tc, ia32_sys_call_table[159] == __ia32_sys_sched_get_priority_max);
	/* Without arguments: one function under both names. */
	KTEST_EXPECT(tc, ia32_sys_call_table[158] == __ia32_sys_sched_yield);
	KTEST_EXPECT(tc, (void *)__ia32_sys_sched_yield == (void *)__x64_sys_sched_yield);
}

/* sched_get_priority_max(SCHED_FIFO) is 99, min 1; an unknown policy is
 * -EINVAL.  The policy is an int: only the low half of its register
 * counts. */
static void calls_unpack_their_callers_registers(struct ktest_case *tc)
{
	struct pt_regs regs = {};

	regs.di = 1;
	KTEST_EXPECT_EQ(tc, sys_call_table[146](&regs), 99L);
	regs.di = 0x100000001UL;
	KTEST_EXPECT_EQ(tc, sys_call_table[146](&regs), 99L);
	regs.di = 4;
	KTEST_EXPECT_EQ(tc, sys_call_table[146](&regs), (long)-EINVAL);
	regs.di = 1;
	KTEST_EXPECT_EQ(tc, sys_call_table[147](&regs), 1L);

	regs = {};
	regs.bx = 0xffffffff00000001UL;
	regs.di = 4; /* not a 32-bit caller's first argument */
	KTEST_EXPECT_EQ(tc, ia32_sys_call_table[159](&regs), 99L);
	KTEST_EXPECT_EQ(tc, ia32_sys_call_table[160](&regs), 1L);
	KTEST_EXPECT_EQ(tc, ia32_sys_call_table[158](&regs), 0L);
}

static struct ktest_case syscall_tables_cases[] = {
	KTEST_CASE(unused_slots_answer_enosys),
	KTEST_CASE(slots_reach_their_entries),
	KTEST_CASE(calls_unpack_their_callers_registers),
};
KTEST_SUITE(syscall_tables, syscall_tables_cases);
