/* x86 processes and idle. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The AMD C1E idle check comes with ACPI and the idle code. */
extern "C" void arch_post_acpi_subsys_init(void)
{
}

#include <asm/fpu/internal.h>
#include <asm/smp.h>
#include <asm/switch_to.h>
#include <tarel/bug.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>
#include <tarel/string.h>

/* Copies the task structure as far as it is allocated (the register
 * image is cut to this machine's size), then the live FPU registers. */
extern "C" int arch_dup_task_struct(struct task_struct *dst, struct task_struct *src)
{
	memcpy(dst, src, arch_task_struct_size);
	return fpu__copy(&dst->thread.fpu, &src->thread.fpu);
}

/* Temporary: a task's I/O bitmap comes with I/O permissions; only its
 * FPU state is dropped. */
extern "C" void exit_thread(struct task_struct *tsk)
{
	fpu__drop(&tsk->thread.fpu);
}

extern "C" void release_thread(struct task_struct *dead_task)
{
}

/* Enables interrupts and halts in one step: STI takes effect after the
 * next instruction, so no interrupt is taken between the two. */
extern "C" void __cpuidle arch_cpu_idle(void)
{
	__asm__ __volatile__("sti; hlt" : : : "memory");
}

extern "C" void arch_cpu_idle_enter(void)
{
}

extern "C" void arch_cpu_idle_exit(void)
{
}

extern "C" void arch_cpu_idle_prepare(void)
{
}

/* A processor taken offline parks here for good (until it is started
 * again). */
extern "C" void __noreturn arch_cpu_idle_dead(void)
{
	smp_ops.play_dead();
	for (;;)
		__asm__ __volatile__("cli; hlt" : : : "memory");
}

#include <asm/apic.h>
#include <asm/cpufeature.h>
#include <asm/nospec-branch.h>
#include <asm/processor.h>
#include <asm/segment.h>
#include <asm/special_insns.h>
#include <tarel/cpu.h>
#include <tarel/cpumask.h>
#include <tarel/irqflags.h>
#include <tarel/jump_label.h>
#include <tarel/smp.h>

extern "C" void mcheck_cpu_clear(struct cpuinfo_x86 *c);

/* Parks this processor for good: halt, restart and the stop of the other
 * processors (reboot vector and stop NMI). */
extern "C" void __noreturn stop_this_cpu(void *dummy)
{
	local_irq_disable();
	set_cpu_online((unsigned int)smp_processor_id(), false);
	disable_local_APIC();
	mcheck_cpu_clear(this_cpu_ptr(&cpu_info));

	/* With memory encryption, dirty lines of one key must not be
	 * written back after the next kernel uses the memory. */
	if (boot_cpu_has(X86_FEATURE_SME))
		native_wbinvd();
	for (;;) {
		mds_idle_clear_cpu_buffers();
		native_halt();
	}
}
