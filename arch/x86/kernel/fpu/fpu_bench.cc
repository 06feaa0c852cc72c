/* Kernel FPU sections: one begin/end pair in a thread whose registers
 * hold a context (the save and the reload each time), with the
 * instruction the processor's flags select (FXSAVE pinned, XSAVEOPT on
 * the "max" model). */
#include <asm/fpu/api.h>
#include <asm/fpu/internal.h>
#include <tarel/kbench.h>
#include <tarel/sched.h>

static void fpu_section(struct kbench *b)
{
	kernel_fpu_begin();
	kernel_fpu_end();
}

static int fpu_section_setup(struct kbench *b)
{
	/* The running thread gets a context, as a program's has. */
	fpu__clear(&current->thread.fpu);
	return 0;
}

static void fpu_section_teardown(struct kbench *b)
{
	fpu__drop(&current->thread.fpu);
}
KBENCH(kernel_fpu_begin_end, .op = fpu_section, .iters = 1000, .setup = fpu_section_setup,
       .teardown = fpu_section_teardown);
