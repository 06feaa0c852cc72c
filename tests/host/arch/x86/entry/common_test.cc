// System-call dispatch and the exit work, over recording tables and
// recording steps: which slot each number reaches in the three ABIs with
// x32 off and on, the slow entry path's seccomp data, audit and
// emulation, the exit loop's order and rounds, the address-limit check
// on the way out, and the "syscall.x32" parameter.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

#include "lib/klog_capture.h"

#include <asm/irqflags.h>
#include <asm/ptrace.h>
#include <tarel/errno.h>
#include <tarel/jump_label.h>
#include <tarel/moduleparam.h>
#include <tarel/sched.h>
#include <tarel/seccomp.h>
#include <tarel/uaccess.h>

#include "../../../../../arch/x86/entry/common.h"

extern struct static_key_false x32_enabled_skey;

// The tables' shape (asm/syscall.h declares them read-only; here they are
// filled by the test).
typedef long (*sys_call_ptr_t)(const struct pt_regs *);
constexpr size_t NR_syscalls = 548, IA32_NR_syscalls = 387;
extern "C" sys_call_ptr_t sys_call_table[NR_syscalls], ia32_sys_call_table[IA32_NR_syscalls];
sys_call_ptr_t sys_call_table[NR_syscalls], ia32_sys_call_table[IA32_NR_syscalls];

namespace {

// What ran, in order.
std::vector<std::string> steps;
long last_slot = -1;
struct seccomp_data seen_sd;
int seccomp_verdict;
std::vector<std::pair<int, long>> audit_exits;
// Flags a step sets again (another round of the exit loop).
unsigned long rearm_after_signal;
bool compat_during_signal;

template <size_t N> long record_slot(const struct pt_regs *regs)
{
	last_slot = N;
	return 1000 + N;
}

template <size_t... I>
constexpr std::array<sys_call_ptr_t, sizeof...(I)> slots(std::index_sequence<I...>)
{
	return { record_slot<I>... };
}

void set_flags(unsigned long mask)
{
	current->thread_info.flags |= mask;
}

void clear_flags(unsigned long mask)
{
	current->thread_info.flags &= ~mask;
}

} // namespace

// Each slot records its number.
static const auto table_64 = slots(std::make_index_sequence<NR_syscalls>());
static const auto table_32 = slots(std::make_index_sequence<IA32_NR_syscalls>());

extern "C" {
void schedule(void)
{
	steps.push_back("schedule");
	clear_flags(_TIF_NEED_RESCHED_MASK);
}
void uprobe_notify_resume(struct pt_regs *regs)
{
	steps.push_back("uprobe");
	clear_flags(_TIF_UPROBE);
}
void klp_update_patch_state(struct task_struct *task)
{
	steps.push_back("livepatch");
	clear_flags(_TIF_PATCH_PENDING);
}
void do_signal(struct pt_regs *regs)
{
	steps.push_back("signal");
	compat_during_signal = current->thread_info.status & TS_COMPAT;
	clear_flags(_TIF_SIGPENDING);
	set_flags(rearm_after_signal);
	rearm_after_signal = 0;
}
void task_work_run(void)
{
	steps.push_back("task_work");
}
void mem_cgroup_handle_over_high(void)
{
	steps.push_back("memcg");
}
void blkcg_maybe_throttle_current(void)
{
	steps.push_back("blkcg");
}
void fire_user_return_notifiers(void)
{
	steps.push_back("user_return");
	clear_flags(_TIF_USER_RETURN_NOTIFY);
}
int __secure_computing(const struct seccomp_data *sd)
{
	seen_sd = *sd;
	steps.push_back("seccomp");
	return seccomp_verdict;
}
void __audit_syscall_entry(int major, unsigned long a0, unsigned long a1, unsigned long a2,
			   unsigned long a3)
{
	steps.push_back("audit_entry");
}
void __audit_syscall_exit(int success, long return_code)
{
	audit_exits.push_back({ success, return_code });
}
void trace_sys_enter(struct pt_regs *regs, long id)
{
	steps.push_back("sys_enter");
}
void trace_sys_exit(struct pt_regs *regs, long ret)
{
	steps.push_back("sys_exit");
}
unsigned long vdso32_landing_pad(void)
{
	return 0x1000;
}
// The end of a task: the test process ends with the code.
void do_exit(long code)
{
	fflush(stderr);
	_exit((int)code);
}
}

namespace {

class Entry : public ::testing::Test {
protected:
	void SetUp() override
	{
		memcpy(sys_call_table, table_64.data(), sizeof(sys_call_table));
		memcpy(ia32_sys_call_table, table_32.data(), sizeof(ia32_sys_call_table));
		saved_flags_ = current->thread_info.flags;
		current->thread_info.flags = 0;
		current->thread_info.status = 0;
		steps.clear();
		audit_exits.clear();
		seccomp_verdict = 0;
		last_slot = -1;
		local_irq_disable();
	}
	void TearDown() override
	{
		current->thread_info.flags = saved_flags_;
		current->thread_info.status = 0;
		current->audit_context = nullptr;
		static_key_disable(&x32_enabled_skey.key);
		local_irq_enable();
	}
	// A frame as the entry stubs build it.
	struct pt_regs frame(unsigned long nr)
	{
		struct pt_regs r = {};

		r.orig_ax = nr;
		r.ax = -ENOSYS;
		return r;
	}
	// The slot reached by a 64-bit call, or -1.
	long dispatch_64(unsigned long nr)
	{
		struct pt_regs r = frame(nr);

		last_slot = -1;
		local_irq_disable();
		do_syscall_64(nr, &r);
		EXPECT_EQ(r.orig_ax, nr);
		EXPECT_EQ((long)r.ax, last_slot < 0 ? -ENOSYS : 1000 + last_slot);
		EXPECT_TRUE(irqs_disabled());
		return last_slot;
	}
	long dispatch_32(unsigned long nr)
	{
		struct pt_regs r = frame(nr);

		last_slot = -1;
		local_irq_disable();
		do_int80_syscall_32(&r);
		EXPECT_EQ((long)r.ax, last_slot < 0 ? -ENOSYS : 1000 + last_slot);
		EXPECT_EQ(current->thread_info.status & TS_COMPAT, 0u);
		return last_slot;
	}

	unsigned long saved_flags_;
};

TEST_F(Entry, DispatchReachesTheSlotOfEachNumber)
{
	struct Case {
		unsigned long nr;
		long slot;
	};
	static const Case x32_off[] = {
		{ 0, 0 },	    { 0x100000000UL, 0 }, { 511, 511 },	       { 512, -1 },
		{ 0x40000000, -1 }, { ~0UL, -1 },	  { 0x100000000UL + 146, 146 },
	};
	static const Case x32_on[] = {
		{ 0x40000000, 0 }, { 0x40000200, 512 }, { 547, 547 }, { 512, 512 },
		{ 548, -1 },	   { 0x100000000UL, -1 }, { 0x40000000 + 548, -1 },
	};
	static const Case ia32[] = {
		{ 0, 0 }, { 386, 386 }, { 387, -1 }, { 0x100000000UL + 20, 20 }, { 0xffffffffUL, -1 },
	};

	for (const Case &c : x32_off)
		EXPECT_EQ(dispatch_64(c.nr), c.slot) << "x32 off, nr " << std::hex << c.nr;
	for (const Case &c : ia32)
		EXPECT_EQ(dispatch_32(c.nr), c.slot) << "32-bit, nr " << std::hex << c.nr;
	static_key_enable(&x32_enabled_skey.key);
	for (const Case &c : x32_on)
		EXPECT_EQ(dispatch_64(c.nr), c.slot) << "x32 on, nr " << std::hex << c.nr;
}

TEST_F(Entry, SlowEntryHandsSeccompTheArgumentsOfEachAbi)
{
	struct pt_regs r = frame(39);

	r.di = 1, r.si = 2, r.dx = 3, r.r10 = 4, r.r8 = 5, r.r9 = 6;
	r.bx = 11, r.cx = 12, r.bp = 16;
	r.ip = 0x401000;
	set_flags(_TIF_SECCOMP);
	EXPECT_EQ(syscall_trace_enter(&r), 39);
	EXPECT_EQ(seen_sd.arch, 0xc000003eu);
	EXPECT_EQ(seen_sd.nr, 39);
	EXPECT_EQ(seen_sd.instruction_pointer, 0x401000u);
	for (int k = 0; k < 6; k++)
		EXPECT_EQ(seen_sd.args[k], (u64)k + 1);

	current->thread_info.status |= TS_COMPAT;
	r.si = 14, r.di = 15;
	r.orig_ax = 0x1000000014UL;
	EXPECT_EQ(syscall_trace_enter(&r), (long)0x1000000014UL);
	EXPECT_EQ(seen_sd.arch, 0x40000003u);
	EXPECT_EQ(seen_sd.nr, 20); // the low 32 bits
	const u64 want[6] = { 11, 12, 3, 14, 15, 16 };
	for (int k = 0; k < 6; k++)
		EXPECT_EQ(seen_sd.args[k], want[k]);

	// A filter that skips the call; an emulated call is skipped too.
	seccomp_verdict = -1;
	EXPECT_EQ(syscall_trace_enter(&r), -1);
	clear_flags(_TIF_SECCOMP);
	set_flags(_TIF_SYSCALL_EMU);
	steps.clear();
	EXPECT_EQ(syscall_trace_enter(&r), -1);
	EXPECT_TRUE(steps.empty());
}

TEST_F(Entry, SlowPathsRunTheirStepsInOrder)
{
	struct pt_regs r = frame(0);
	int context;

	current->audit_context = (struct audit_context *)&context;
	set_flags(_TIF_SECCOMP | _TIF_SYSCALL_TRACEPOINT | _TIF_SYSCALL_AUDIT);
	EXPECT_EQ(syscall_trace_enter(&r), 0);
	EXPECT_EQ(steps, (std::vector<std::string>{ "seccomp", "sys_enter", "audit_entry" }));

	// The audit result: -4095..-1 are failures, -4096 is a success.
	for (long ax : { -4096L, -4095L, -1L, 0L, 5L }) {
		r.ax = ax;
		syscall_slow_exit_work(&r, (u32)current->thread_info.flags);
	}
	EXPECT_EQ(audit_exits, (std::vector<std::pair<int, long>>{
				       { 1, -4096 }, { 0, -4095 }, { 0, -1 }, { 1, 0 }, { 1, 5 } }));
}

TEST_F(Entry, ExitLoopRunsEveryStepInOrderUntilNoWorkIsLeft)
{
	struct pt_regs r = frame(0);

	current->thread_info.status = TS_COMPAT | TS_I386_REGS_POKED;
	set_flags(EXIT_TO_USERMODE_LOOP_FLAGS);
	// The signal step asks for another round of rescheduling and signals.
	rearm_after_signal = _TIF_NEED_RESCHED | _TIF_SIGPENDING;
	prepare_exit_to_usermode(&r);
	EXPECT_EQ(steps, (std::vector<std::string>{ "schedule", "uprobe", "livepatch", "signal",
						   "task_work", "memcg", "blkcg", "user_return",
						   "schedule", "signal" }));
	EXPECT_TRUE(irqs_disabled());
	EXPECT_TRUE(compat_during_signal);
	EXPECT_EQ(current->thread_info.status, 0u);
	EXPECT_EQ(current->thread_info.flags & EXIT_TO_USERMODE_LOOP_FLAGS, 0u);

	// Nothing to do: no step runs.
	steps.clear();
	prepare_exit_to_usermode(&r);
	EXPECT_TRUE(steps.empty());
}

TEST_F(Entry, AddressLimitIsClearedWhenItIsTheUserOne)
{
	struct pt_regs r = frame(0);

	set_flags(_TIF_FSCHECK);
	prepare_exit_to_usermode(&r);
	EXPECT_EQ(current->thread_info.flags & _TIF_FSCHECK, 0u);
}

TEST(EntryDeathTest, KernelAddressLimitOnTheWayOutIsABug)
{
	struct pt_regs r = {};

	set_fs(KERNEL_DS);
	EXPECT_DEATH(prepare_exit_to_usermode(&r), "Invalid address limit on user-mode return");
	set_fs(USER_DS);
}

// A kernel thread whose function returned goes to user mode only with a
// program loaded (an address space); otherwise it ends with the result.
TEST(EntryDeathTest, KernelThreadWithoutAProgramEnds)
{
	EXPECT_EXIT(kernel_thread_returned(7), ::testing::ExitedWithCode(7), "");
	struct mm_struct *saved = current->mm;
	current->mm = (struct mm_struct *)&saved;
	kernel_thread_returned(7);
	current->mm = saved;
}

TEST_F(Entry, X32ParameterSwitchesOnOnly)
{
	const struct kernel_param *x32 = nullptr;
	char buf[8];

	for (const struct kernel_param *p = __start___param; p < __stop___param; p++) {
		if (!strcmp(p->name, "syscall.x32"))
			x32 = p;
	}
	ASSERT_NE(x32, nullptr);
	EXPECT_EQ(x32->perm, 0444);
	EXPECT_EQ(x32->ops->get(buf, x32), 2);
	EXPECT_STREQ(buf, "N\n");
	klog::clear();
	EXPECT_EQ(x32->ops->set("y", x32), 0);
	EXPECT_NE(klog::text.find("Enabled x32 syscalls"), std::string::npos);
	EXPECT_EQ(x32->ops->set("n", x32), 0);
	EXPECT_EQ(x32->ops->get(buf, x32), 2);
	EXPECT_STREQ(buf, "Y\n");
	EXPECT_EQ(x32->ops->set("maybe", x32), -EINVAL);
}

} // namespace
