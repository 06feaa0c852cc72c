/* The no-execute page bit: used when the processor has it, unless
 * "noexec=off" says otherwise. */

#include "mm_internal.h"

#include <asm/cpufeature.h>
#include <asm/pgtable_types.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/printk.h>
#include <tarel/string.h>

static int disable_nx;

/* "noexec=on": use NX (the default); "noexec=off": do not. */
static int __init noexec_setup(char *str)
{
	if (!str)
		return -EINVAL;
	if (!strncmp(str, "on", 2))
		disable_nx = 0;
	else if (!strncmp(str, "off", 3))
		disable_nx = 1;
	x86_configure_nx();
	return 0;
}
early_param("noexec", noexec_setup);

extern "C" void x86_configure_nx(void)
{
	if (boot_cpu_has(X86_FEATURE_NX) && !disable_nx)
		__supported_pte_mask |= _PAGE_NX;
	else
		__supported_pte_mask &= ~_PAGE_NX;
}

extern "C" void __init x86_report_nx(void)
{
	if (!boot_cpu_has(X86_FEATURE_NX)) {
		pr_notice("Notice: NX (Execute Disable) protection missing in CPU!\n");
	} else if (disable_nx) {
		pr_info("NX (Execute Disable) protection: disabled by kernel command line option\n");
	} else {
		pr_info("NX (Execute Disable) protection: active\n");
	}
}
