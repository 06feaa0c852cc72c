/* x86 processes and idle. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The AMD C1E idle check comes with ACPI and the idle code. */
extern "C" void arch_post_acpi_subsys_init(void)
{
}

#include <asm/switch_to.h>
#include <tarel/bug.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>
#include <tarel/string.h>

/* Copies the whole task structure (the extended register state with
 * it). */
extern "C" int arch_dup_task_struct(struct task_struct *dst, struct task_struct *src)
{
	memcpy(dst, src, sizeof(*dst));
	/* Temporary: the FPU state copy comes with the FPU code; a new task
	 * has no live register state yet. */
	dst->thread.fpu.last_cpu = -1;
	return 0;
}

/* The slow path of the switch: I/O bitmaps, block step, the TSC and CPUID
 * modes and speculation control.  Temporary: none of these can be set on
 * a task yet (they come with I/O permissions, tracing, arch_prctl and
 * the speculation controls), so reaching this is a fault worth one
 * warning. */
extern "C" void __switch_to_xtra(struct task_struct *prev_p, struct task_struct *next_p)
{
	WARN_ONCE(1, "context switch slow path reached (flags %lx -> %lx)\n",
		  prev_p->thread_info.flags, next_p->thread_info.flags);
}

/* Temporary: a task's I/O bitmap and FPU state come with I/O permissions
 * and the FPU code; kernel threads have neither. */
extern "C" void exit_thread(struct task_struct *tsk)
{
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

/* Temporary: parking a dead processor comes with CPU hot-plug; none goes
 * off line yet. */
extern "C" void __noreturn arch_cpu_idle_dead(void)
{
	for (;;)
		__asm__ __volatile__("cli; hlt" : : : "memory");
}
