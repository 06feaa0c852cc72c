/* FPU start-up: the options that turn FPU features off, the boot
 * processor's one-time set-up (sizes, MXCSR mask, XSAVE, the task record's
 * size) and the bring-up every processor runs when it starts. */
#include <asm/cmdline.h>
#include <asm/fpu/internal.h>
#include <asm/processor.h>
#include <asm/setup.h>
#include <asm/special_insns.h>
#include <asm/tlbflush.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/kernel.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>
#include <tarel/string.h>

extern "C" {
/* Until the start-up sizes the register image, a task record is whole. */
unsigned int arch_task_struct_size = sizeof(struct task_struct);
}

/* Set CR4's SSE enables and clear the x87 emulation and task-switched
 * bits, then reset the x87 state. */
static void fpu__init_cpu_generic(void)
{
	unsigned long cr0;
	unsigned long flags;

	local_irq_save(flags);
	cr4_set_bits(X86_CR4_OSFXSR | X86_CR4_OSXMMEXCPT);
	local_irq_restore(flags);

	cr0 = read_cr0();
	cr0 &= ~(X86_CR0_TS | X86_CR0_EM);
	write_cr0(cr0);

	fninit();
}

extern "C" void fpu__init_cpu(void)
{
	fpu__init_cpu_generic();
	fpu__init_cpu_xstate();
}

/* Without CPUID: an FPU answers FNINIT with a clear status word and the
 * reset control word. */
static void fpu__init_system_early_generic(struct cpuinfo_x86 *c)
{
	if (!boot_cpu_has(X86_FEATURE_CPUID) && !test_bit(X86_FEATURE_FPU, (unsigned long *)cpu_caps_cleared)) {
		unsigned long cr0;
		u16 fsw = 0xffff, fcw = 0xffff;

		cr0 = read_cr0();
		cr0 &= ~(X86_CR0_TS | X86_CR0_EM);
		write_cr0(cr0);

		fpu_probe_status(&fsw, &fcw);
		pr_info("x86/fpu: Probing for FPU: FSW=0x%04hx FCW=0x%04hx\n", fsw, fcw);

		if (fsw == 0 && (fcw & 0x103f) == 0x003f)
			set_cpu_cap(c, X86_FEATURE_FPU);
		else
			clear_cpu_cap(c, X86_FEATURE_FPU);
	}

	if (!boot_cpu_has(X86_FEATURE_FPU)) {
		pr_emerg("x86/fpu: Giving up, no FPU found and no math emulation present\n");
		for (;;)
			native_halt();
	}
}

/* The MXCSR bits this processor implements, from an FXSAVE image's mask
 * (0 there means every bit but DAZ). */
static void fpu__init_system_mxcsr(void)
{
	unsigned int mask = 0;

	if (boot_cpu_has(X86_FEATURE_FXSR)) {
		/* Not on the stack: the kernel's stack is only 8-byte
		 * aligned, and FXSAVE needs 16. */
		static struct fxregs_state fx_tmp __attribute__((aligned(16)));

		memset(&fx_tmp, 0, sizeof(fx_tmp));
		copy_fxregs_to_kernel_insn(&fx_tmp);
		mask = fx_tmp.mxcsr_mask;
		if (mask == 0)
			mask = 0x0000ffbf;
	}
	mxcsr_feature_mask &= mask;
}

static void fpu__init_system_generic(void)
{
	/* The boot task's context is the template of the init image. */
	fpstate_init(&init_fpstate);
	fpu__init_system_mxcsr();
}

/* Legacy sizes: the FXSAVE image; XSAVE set-up may enlarge them. */
static void fpu__init_system_xstate_size_legacy(void)
{
	fpu_kernel_xstate_size = sizeof(struct fxregs_state);
	fpu_user_xstate_size = fpu_kernel_xstate_size;
}

/* The task record is cut to the part of the register union in use. */
static void fpu__init_task_struct_size(void)
{
	arch_task_struct_size = (unsigned int)(__builtin_offsetof(struct task_struct, thread.fpu.state) +
					       fpu_kernel_xstate_size);
}

/* The boot task must not have a context yet: its registers were never
 * saved, so a switch away would save garbage as its state. */
static void fpu__init_system_ctx_switch(void)
{
	static bool on_boot_cpu = true;

	WARN_ON_ONCE(!on_boot_cpu);
	on_boot_cpu = false;
	WARN_ON_ONCE(current->thread.fpu.initialized);
}

/* Every 64-bit processor has these, and this kernel and its programs use
 * them unconditionally: clearing one would only stop the machine (without
 * the FPU capability start-up halts before any console exists). */
static bool cap_required(int bit)
{
	return bit == X86_FEATURE_FPU || bit == X86_FEATURE_FXSR || bit == X86_FEATURE_SSE ||
	       bit == X86_FEATURE_SSE2;
}

/* "clearcpuid=" takes a comma-separated list of capability numbers;
 * ranges are not accepted, and a value cut at the buffer's end loses its
 * last number rather than clear a wrong one. */
static void fpu__parse_clearcpuid(void)
{
	char arg[128];
	char *argptr = arg;
	int arglen, res, bit;

	arglen = cmdline_find_option(boot_command_line, "clearcpuid", arg, sizeof(arg));
	if (arglen < 0)
		return;

	pr_info("Clearing CPUID bits:");
	do {
		res = get_option(&argptr, &bit);
		if (res == 0 || res == 3)
			break;
		if (res == 1 && arglen >= (int)sizeof(arg))
			break;
		if (bit >= 0 && bit < NCAPINTS * 32 && !cap_required(bit)) {
			pr_cont(" %s", x86_cap_flags[bit] ? x86_cap_flags[bit] : "");
			setup_clear_cpu_cap((unsigned int)bit);
		}
	} while (res == 2);
	pr_cont("\n");
}

extern "C" void fpu__init_parse_early_param(void)
{
	if (cmdline_find_option_bool(boot_command_line, "no387"))
		setup_clear_cpu_cap(X86_FEATURE_FPU);

	if (cmdline_find_option_bool(boot_command_line, "nofxsr")) {
		setup_clear_cpu_cap(X86_FEATURE_FXSR);
		setup_clear_cpu_cap(X86_FEATURE_FXSR_OPT);
		setup_clear_cpu_cap(X86_FEATURE_SSE);
	}

	if (cmdline_find_option_bool(boot_command_line, "noxsave"))
		fpu__xstate_clear_all_cpu_caps();

	if (cmdline_find_option_bool(boot_command_line, "noxsaveopt"))
		setup_clear_cpu_cap(X86_FEATURE_XSAVEOPT);

	if (cmdline_find_option_bool(boot_command_line, "noxsaves"))
		setup_clear_cpu_cap(X86_FEATURE_XSAVES);

	fpu__parse_clearcpuid();
}

/* Once, on the boot processor, from the early identification. */
extern "C" void __init fpu__init_system(struct cpuinfo_x86 *c)
{
	fpu__init_parse_early_param();
	fpu__init_system_early_generic(c);

	/* The processor's FPU comes up before anything reads its state. */
	fpu__init_cpu();

	fpu__init_system_generic();
	fpu__init_system_xstate_size_legacy();
	fpu__init_system_xstate();
	fpu__init_task_struct_size();

	fpu__init_system_ctx_switch();
}
