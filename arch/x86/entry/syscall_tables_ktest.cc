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
#include <tarel/irqflags.h>
#include <tarel/sched.h>
#include <tarel/uaccess.h>
#include <asm/msr.h>
#include <asm/segment.h>
#include <asm/traps.h>

#include "common.h"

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

/* The dispatchers as the entry stubs call them (interrupts off, ax preset
 * to -ENOSYS): the number picks the slot, numbers out of range leave ax,
 * orig_ax is never rewritten, and they return with interrupts off. */
static void dispatchers_index_the_tables(struct ktest_case *tc)
{
	struct Case {
		bool compat;
		unsigned long nr;
		long ret;
	};
	static const Case cases[] = {
		{ false, 146, 99 },
		{ false, 0x100000000UL + 146, 99 }, /* only the low 32 bits count */
		{ false, 512, -ENOSYS },
		{ false, 0x40000000UL + 146, -ENOSYS }, /* x32 is off */
		{ false, ~0UL, -ENOSYS },
		{ true, 159, 99 },
		{ true, 0x100000000UL + 159, 99 },
		{ true, 387, -ENOSYS },
	};
	/* A return to user mode needs the user limit. */
	mm_segment_t old_fs = get_fs();

	set_fs(USER_DS);
	for (const Case &c : cases) {
		struct pt_regs regs = {};

		regs.orig_ax = c.nr;
		regs.ax = -ENOSYS;
		regs.di = 1;
		regs.bx = 1;
		local_irq_disable();
		if (c.compat)
			do_int80_syscall_32(&regs);
		else
			do_syscall_64(c.nr, &regs);
		KTEST_EXPECT(tc, irqs_disabled());
		local_irq_enable();
		KTEST_EXPECT_EQ(tc, (long)regs.ax, c.ret);
		KTEST_EXPECT_EQ(tc, regs.orig_ax, c.nr);
		KTEST_EXPECT_EQ(tc, current->thread_info.status & TS_COMPAT, 0u);
	}
	set_fs(old_fs);
}

/* What syscall_init pointed the processor at. */
static void entry_registers_name_the_stubs(struct ktest_case *tc)
{
	u64 star;

	KTEST_EXPECT_EQ(tc, native_read_msr(MSR_LSTAR), (u64)entry_SYSCALL_64);
	KTEST_EXPECT_EQ(tc, native_read_msr(MSR_CSTAR), (u64)entry_SYSCALL_compat);
	star = native_read_msr(MSR_STAR);
	KTEST_EXPECT_EQ(tc, star >> 32, ((u64)__USER32_CS << 16) | __KERNEL_CS);
	KTEST_EXPECT_EQ(tc, native_read_msr(MSR_SYSCALL_MASK), 0x47700u);
}

static struct ktest_case syscall_tables_cases[] = {
	KTEST_CASE(dispatchers_index_the_tables),
	KTEST_CASE(entry_registers_name_the_stubs),
	KTEST_CASE(unused_slots_answer_enosys),
	KTEST_CASE(slots_reach_their_entries),
	KTEST_CASE(calls_unpack_their_callers_registers),
};
KTEST_SUITE(syscall_tables, syscall_tables_cases);
