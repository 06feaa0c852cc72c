/* Per-task processor modes and arch_prctl on the fake processor: the
 * operation codes and their errors, the TSC and CPUID modes with the
 * register writes they cause, and speculation control on switch,
 * including the store-bypass register two Zen siblings share. */
#include "cpu/cpu_host.h"

#include <thread>

#include <asm/msr-index.h>
#include <asm/nospec-branch.h>
#include <asm/processor-flags.h>
#include <asm/spec_ctrl.h>
#include <asm/task_modes.h>
#include <asm/topology.h>
#include <asm/tlbflush.h>
#include <tarel/compat.h>
#include <tarel/jump_label.h>
#include <tarel/sched.h>
#include <tarel/syscalls.h>
#include <tarel/uaccess.h>

#include "support/host_smp.h"

extern "C" long __x64_sys_arch_prctl(const struct pt_regs *regs);
extern "C" long __ia32_compat_sys_arch_prctl(const struct pt_regs *regs);

namespace {

class TaskModes : public ::testing::Test {
protected:
	struct task_struct task;
	unsigned long saved_flags = 0;

	void SetUp() override
	{
		reset_cpu_state();
		tarel_host_init_task(&task, 1, "modes");
		tarel_host_become_cpu(0, &task);
		fake_cpu_set_msr(MSR_FS_BASE, 0);
		fake_cpu_set_msr(MSR_KERNEL_GS_BASE, 0);
		fake_cpu_set_msr(MSR_MISC_FEATURES_ENABLES, 0);
		fake_cpu_set_msr(MSR_IA32_SPEC_CTRL, 0);
		fake_cpu_set_msr(MSR_AMD64_LS_CFG, 0);
		this_cpu_write(x86_spec_ctrl_current, 0);
		x86_spec_ctrl_base = 0;
	}

	unsigned long &flags()
	{
		return task.thread_info.flags;
	}
};

TEST_F(TaskModes, ArchPrctlCodes)
{
	// Through both table entries: 64-bit callers reach every code, 32-bit
	// callers (slot 384) only the CPUID ones.
	const struct {
		int option;
		unsigned long arg;
		long ret64, ret32;
	} cases[] = {
		{ ARCH_SET_FS, 0x7ffffffff000UL, -EPERM, -EINVAL },
		{ ARCH_SET_GS, 0xffff800000000000UL, -EPERM, -EINVAL },
		{ ARCH_SET_FS, 0x7fffffffefffUL, 0, -EINVAL },
		{ ARCH_SET_GS, 0x1000, 0, -EINVAL },
		{ ARCH_GET_CPUID, 0, 1, 1 },
		{ ARCH_SET_CPUID, 0, -ENODEV, -ENODEV },
		{ 0x1005, 0, -EINVAL, -EINVAL },
		{ 0x2004, 0, -EINVAL, -EINVAL },
	};

	for (const auto &c : cases) {
		struct pt_regs regs = {};

		regs.di = (unsigned int)c.option;
		regs.si = c.arg;
		EXPECT_EQ(__x64_sys_arch_prctl(&regs), c.ret64) << std::hex << c.option << " " << c.arg;
		regs = {};
		regs.bx = (unsigned int)c.option;
		regs.cx = c.arg;
		EXPECT_EQ(__ia32_compat_sys_arch_prctl(&regs), c.ret32) << std::hex << c.option;
	}
	EXPECT_EQ(fake_cpu_msr(MSR_FS_BASE), 0x7fffffffefffUL);
	EXPECT_EQ(fake_cpu_msr(MSR_KERNEL_GS_BASE), 0x1000u);
	EXPECT_EQ(task.thread.fsindex, 0);
	EXPECT_EQ(task.thread.fsbase, 0x7fffffffefffUL);

	unsigned long base = 0;
	EXPECT_EQ(do_arch_prctl_64(&task, ARCH_GET_FS, (unsigned long)&base), 0);
	EXPECT_EQ(base, 0x7fffffffefffUL);
	EXPECT_EQ(do_arch_prctl_64(&task, ARCH_GET_GS, (unsigned long)&base), 0);
	EXPECT_EQ(base, 0x1000u);
	EXPECT_EQ(do_arch_prctl_64(&task, ARCH_GET_FS, TASK_SIZE_MAX), -EFAULT);
}

TEST_F(TaskModes, AnotherTasksBaseIsOnlySaved)
{
	struct task_struct other;

	tarel_host_init_task(&other, 2, "stopped");
	other.thread.fsindex = 0x2b;
	EXPECT_EQ(do_arch_prctl_64(&other, ARCH_SET_FS, 0x5000), 0);
	EXPECT_EQ(other.thread.fsindex, 0);
	EXPECT_EQ(other.thread.fsbase, 0x5000u);
	EXPECT_EQ(fake_cpu_msr(MSR_FS_BASE), 0u);
	EXPECT_EQ(fake_cpu_msr_writes(MSR_FS_BASE), 0u);
}

TEST_F(TaskModes, CpuidMode)
{
	EXPECT_EQ(do_arch_prctl_common(&task, ARCH_SET_CPUID, 0), -ENODEV);
	EXPECT_EQ(do_arch_prctl_common(&task, ARCH_GET_CPUID, 0), 1);

	set_cpu_cap(&boot_cpu_data, X86_FEATURE_CPUID_FAULT);
	EXPECT_EQ(do_arch_prctl_common(&task, ARCH_SET_CPUID, 0), 0);
	EXPECT_EQ(do_arch_prctl_common(&task, ARCH_GET_CPUID, 0), 0);
	EXPECT_TRUE(flags() & _TIF_NOCPUID);
	EXPECT_EQ(fake_cpu_msr(MSR_MISC_FEATURES_ENABLES), 1u);

	EXPECT_EQ(do_arch_prctl_common(&task, ARCH_SET_CPUID, 1), 0);
	EXPECT_EQ(do_arch_prctl_common(&task, ARCH_GET_CPUID, 0), 1);
	EXPECT_EQ(fake_cpu_msr(MSR_MISC_FEATURES_ENABLES), 0u);
}

TEST_F(TaskModes, TscMode)
{
	unsigned int mode = 0;

	EXPECT_EQ(set_tsc_mode(3), -EINVAL);
	EXPECT_EQ(set_tsc_mode(0), -EINVAL);
	EXPECT_EQ(get_tsc_mode((unsigned long)&mode), 0);
	EXPECT_EQ(mode, (unsigned int)PR_TSC_ENABLE);

	EXPECT_EQ(set_tsc_mode(PR_TSC_SIGSEGV), 0);
	EXPECT_TRUE(native_read_cr4() & X86_CR4_TSD);
	/* A second disable must not write CR4 again: a register changed
	 * behind the shadow's back stays as it is. */
	tarel_host_cr4 &= ~X86_CR4_TSD;
	EXPECT_EQ(set_tsc_mode(PR_TSC_SIGSEGV), 0);
	EXPECT_FALSE(native_read_cr4() & X86_CR4_TSD);
	tarel_host_cr4 |= X86_CR4_TSD;

	EXPECT_EQ(get_tsc_mode((unsigned long)&mode), 0);
	EXPECT_EQ(mode, (unsigned int)PR_TSC_SIGSEGV);
	EXPECT_EQ(get_tsc_mode(TASK_SIZE_MAX), -EFAULT);

	EXPECT_EQ(set_tsc_mode(PR_TSC_ENABLE), 0);
	EXPECT_FALSE(native_read_cr4() & X86_CR4_TSD);
}

TEST_F(TaskModes, ExecReenablesCpuidButNotTheTsc)
{
	set_cpu_cap(&boot_cpu_data, X86_FEATURE_CPUID_FAULT);
	ASSERT_EQ(set_tsc_mode(PR_TSC_SIGSEGV), 0);
	ASSERT_EQ(do_arch_prctl_common(&task, ARCH_SET_CPUID, 0), 0);

	arch_setup_new_exec();
	EXPECT_FALSE(flags() & _TIF_NOCPUID);
	EXPECT_TRUE(flags() & _TIF_NOTSC);
	EXPECT_EQ(fake_cpu_msr(MSR_MISC_FEATURES_ENABLES), 0u);
	EXPECT_TRUE(native_read_cr4() & X86_CR4_TSD);
}

TEST_F(TaskModes, SwitchAppliesTheNextTasksModes)
{
	struct task_struct next;

	tarel_host_init_task(&next, 2, "next");
	cr4_set_bits(X86_CR4_TSD);
	flags() = _TIF_NOTSC | _TIF_NOCPUID;
	next.thread_info.flags = 0;

	__switch_to_xtra(&task, &next);
	EXPECT_FALSE(native_read_cr4() & X86_CR4_TSD);
	EXPECT_EQ(fake_cpu_msr(MSR_MISC_FEATURES_ENABLES), 0u);

	__switch_to_xtra(&next, &task);
	EXPECT_TRUE(native_read_cr4() & X86_CR4_TSD);
	EXPECT_EQ(fake_cpu_msr(MSR_MISC_FEATURES_ENABLES), 1u);
}

TEST_F(TaskModes, SpeculationControlFollowsTheNextTask)
{
	set_cpu_cap(&boot_cpu_data, X86_FEATURE_SPEC_CTRL_SSBD);

	/* Store bypass: bit 2 follows the next task's bit 5. */
	__speculation_ctrl_update(0, _TIF_SSBD);
	EXPECT_EQ(fake_cpu_msr(MSR_IA32_SPEC_CTRL), SPEC_CTRL_SSBD);
	__speculation_ctrl_update(_TIF_SSBD, 0);
	EXPECT_EQ(fake_cpu_msr(MSR_IA32_SPEC_CTRL), 0u);

	/* Indirect branches: bit 1 only under the conditional protection. */
	unsigned int writes = fake_cpu_msr_writes(MSR_IA32_SPEC_CTRL);
	__speculation_ctrl_update(0, _TIF_SPEC_IB);
	EXPECT_EQ(fake_cpu_msr_writes(MSR_IA32_SPEC_CTRL), writes);

	static_branch_enable(&switch_to_cond_stibp);
	__speculation_ctrl_update(0, _TIF_SPEC_IB);
	EXPECT_EQ(fake_cpu_msr(MSR_IA32_SPEC_CTRL), SPEC_CTRL_STIBP);
	__speculation_ctrl_update(_TIF_SPEC_IB, _TIF_SPEC_IB | _TIF_SSBD);
	EXPECT_EQ(fake_cpu_msr(MSR_IA32_SPEC_CTRL), SPEC_CTRL_STIBP | SPEC_CTRL_SSBD);
	static_branch_disable(&switch_to_cond_stibp);
}

TEST_F(TaskModes, ZenSiblingsWriteTheCoreRegisterAtFirstAndLast)
{
	set_cpu_cap(&boot_cpu_data, X86_FEATURE_LS_CFG_SSBD);
	set_cpu_cap(&boot_cpu_data, X86_FEATURE_ZEN);
	x86_amd_ls_cfg_base = 0x100;
	x86_amd_ls_cfg_ssbd_mask = 1ULL << 10;

	/* Each step runs on its processor; the register is the core's. */
	auto on_cpu1 = [](auto fn) {
		std::thread t([fn] {
			tarel_host_become_cpu(1, nullptr);
			fn();
		});
		t.join();
	};

	/* Processors 0 and 1: two threads of one core (processor 1's
	 * per-CPU copy exists once it has run). */
	on_cpu1([] {});
	for (int cpu : { 0, 1 }) {
		cpumask_clear(&per_cpu(cpu_sibling_map, cpu));
		cpumask_set_cpu(0, &per_cpu(cpu_sibling_map, cpu));
		cpumask_set_cpu(1, &per_cpu(cpu_sibling_map, cpu));
	}
	speculative_store_bypass_ht_init();
	on_cpu1([] { speculative_store_bypass_ht_init(); });

	__speculation_ctrl_update(0, _TIF_SSBD);
	EXPECT_EQ(fake_cpu_msr_writes(MSR_AMD64_LS_CFG), 1u);
	EXPECT_EQ(fake_cpu_msr(MSR_AMD64_LS_CFG), 0x100u | (1u << 10));
	/* Counting itself twice would keep the register set forever. */
	__speculation_ctrl_update(0, _TIF_SSBD);
	on_cpu1([] { __speculation_ctrl_update(0, _TIF_SSBD); });
	EXPECT_EQ(fake_cpu_msr_writes(MSR_AMD64_LS_CFG), 1u);

	__speculation_ctrl_update(_TIF_SSBD, 0);
	EXPECT_EQ(fake_cpu_msr_writes(MSR_AMD64_LS_CFG), 1u);
	on_cpu1([] { __speculation_ctrl_update(_TIF_SSBD, 0); });
	EXPECT_EQ(fake_cpu_msr_writes(MSR_AMD64_LS_CFG), 2u);
	EXPECT_EQ(fake_cpu_msr(MSR_AMD64_LS_CFG), 0x100u);
}

} // namespace
