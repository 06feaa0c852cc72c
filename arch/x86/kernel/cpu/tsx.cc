/* Transactional memory (TSX) control: processors that report the
 * TSX-control MSR can have RTM and HLE switched off, which removes the
 * TSX asynchronous-abort flaw from them.  The choice comes from "tsx=";
 * every processor applies it again in its Intel set-up. */
#include <asm/cmdline.h>
#include <asm/cpufeature.h>
#include <asm/msr.h>
#include <asm/nospec-branch.h>
#include <asm/spec_ctrl.h>
#include <tarel/init.h>
#include <tarel/printk.h>
#include <tarel/string.h>

#include "cpu.h"

#undef pr_fmt
#define pr_fmt(fmt) "tsx: " fmt

extern "C" {
enum tsx_ctrl_states tsx_ctrl_state __read_mostly = TSX_CTRL_NOT_SUPPORTED;
}

extern "C" void tsx_disable(void)
{
	u64 tsx;

	rdmsrl(MSR_IA32_TSX_CTRL, tsx);
	/* RTM aborts at once, and CPUID stops announcing RTM and HLE. */
	tsx |= TSX_CTRL_RTM_DISABLE | TSX_CTRL_CPUID_CLEAR;
	wrmsrl(MSR_IA32_TSX_CTRL, tsx);
}

extern "C" void tsx_enable(void)
{
	u64 tsx;

	rdmsrl(MSR_IA32_TSX_CTRL, tsx);
	tsx &= ~(TSX_CTRL_RTM_DISABLE | TSX_CTRL_CPUID_CLEAR);
	wrmsrl(MSR_IA32_TSX_CTRL, tsx);
}

static bool __init tsx_ctrl_is_supported(void)
{
	return x86_read_arch_cap_msr() & ARCH_CAP_TSX_CTRL_MSR;
}

/* "auto": off exactly where TSX asynchronous abort is a flaw. */
static enum tsx_ctrl_states x86_get_tsx_auto_mode(void)
{
	if (boot_cpu_has_bug(X86_BUG_TAA))
		return TSX_CTRL_DISABLE;
	return TSX_CTRL_ENABLE;
}

extern "C" void __init tsx_init(void)
{
	char arg[5] = {};
	int ret;

	if (!tsx_ctrl_is_supported())
		return;

	setup_force_cpu_cap(X86_FEATURE_MSR_TSX_CTRL);

	ret = cmdline_find_option(boot_command_line, "tsx", arg, sizeof(arg));
	if (ret >= 0) {
		if (!strcmp(arg, "on")) {
			tsx_ctrl_state = TSX_CTRL_ENABLE;
		} else if (!strcmp(arg, "off")) {
			tsx_ctrl_state = TSX_CTRL_DISABLE;
		} else if (!strcmp(arg, "auto")) {
			tsx_ctrl_state = x86_get_tsx_auto_mode();
		} else {
			tsx_ctrl_state = TSX_CTRL_DISABLE;
			pr_err("invalid option, defaulting to off\n");
		}
	} else {
		/* Off unless asked for. */
		tsx_ctrl_state = TSX_CTRL_DISABLE;
	}

	if (tsx_ctrl_state == TSX_CTRL_DISABLE) {
		tsx_disable();
		/* CPUID no longer shows them; code must not use them. */
		setup_clear_cpu_cap(X86_FEATURE_RTM);
		setup_clear_cpu_cap(X86_FEATURE_HLE);
	} else if (tsx_ctrl_state == TSX_CTRL_ENABLE) {
		tsx_enable();
		setup_force_cpu_cap(X86_FEATURE_RTM);
		setup_force_cpu_cap(X86_FEATURE_HLE);
	}
}
