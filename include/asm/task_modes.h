/* Per-task processor modes applied at context switch (the TSC and CPUID
 * instructions made to fault, speculation control) and arch_prctl. */
#ifndef _ASM_X86_TASK_MODES_H
#define _ASM_X86_TASK_MODES_H

#include <tarel/types.h>
#include <uapi/asm/prctl.h>

/* prctl's TSC modes. */
#define PR_TSC_ENABLE 1  /* the task may read the TSC */
#define PR_TSC_SIGSEGV 2 /* reading it raises SIGSEGV */

/* Bit 0 of the miscellaneous-features register makes CPUID fault. */
#define MSR_MISC_FEATURES_ENABLES_CPUID_FAULT_BIT 0
#define MSR_MISC_FEATURES_ENABLES_CPUID_FAULT (1ULL << MSR_MISC_FEATURES_ENABLES_CPUID_FAULT_BIT)

/* Debug control: single-step on branches. */
#define MSR_IA32_DEBUGCTLMSR 0x000001d9
#define DEBUGCTLMSR_BTF (1ULL << 1)

#define _TIF_SSBD (1UL << TIF_SSBD)
#define _TIF_SPEC_IB (1UL << TIF_SPEC_IB)
#define _TIF_SPEC_FORCE_UPDATE (1UL << TIF_SPEC_FORCE_UPDATE)
#define _TIF_USER_RETURN_NOTIFY (1UL << TIF_USER_RETURN_NOTIFY)
#define _TIF_NOCPUID (1UL << TIF_NOCPUID)
#define _TIF_NOTSC (1UL << TIF_NOTSC)
#define _TIF_IO_BITMAP (1UL << TIF_IO_BITMAP)
#define _TIF_BLOCKSTEP (1UL << TIF_BLOCKSTEP)

struct task_struct;

extern "C" {
void disable_TSC(void);
int get_tsc_mode(unsigned long adr);
int set_tsc_mode(unsigned int val);
void set_cpuid_faulting(bool on);
void enable_cpuid(void);
int get_cpuid_mode(void);
int set_cpuid_mode(struct task_struct *task, unsigned long cpuid_enabled);
void arch_setup_new_exec(void);

void __speculation_ctrl_update(unsigned long tifp, unsigned long tifn);
unsigned long speculation_ctrl_update_tif(struct task_struct *tsk);
void speculation_ctrl_update(unsigned long tif);
void speculation_ctrl_update_current(void);
void speculative_store_bypass_ht_init(void);

void __switch_to_xtra(struct task_struct *prev_p, struct task_struct *next_p);

long do_arch_prctl_64(struct task_struct *task, int option, unsigned long arg2);
long do_arch_prctl_common(struct task_struct *task, int option, unsigned long arg2);
}

#endif
