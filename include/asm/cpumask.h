/* The processor masks of the x86 bring-up hand-shake. */
#ifndef _ASM_X86_CPUMASK_H
#define _ASM_X86_CPUMASK_H

#include <tarel/cpumask.h>

extern "C" {
/* Processors that ran cpu_init. */
extern cpumask_var_t cpu_initialized_mask;
/* Set by the boot processor: "proceed". */
extern cpumask_var_t cpu_callout_mask;
/* Set by a processor when its early set-up is done. */
extern cpumask_var_t cpu_callin_mask;
/* Processors whose topology masks are built. */
extern cpumask_var_t cpu_sibling_setup_mask;
}

#endif
