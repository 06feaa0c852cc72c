/* The speculation-control MSRs of each processor: their boot value, the
 * value this processor last wrote, and the AMD store-bypass controls. */
#ifndef _ASM_X86_SPECCTRL_H
#define _ASM_X86_SPECCTRL_H

#include <tarel/percpu-defs.h>
#include <tarel/types.h>

struct task_struct;

extern "C" {
/* prctl's per-task speculation controls: -EINVAL, not built. */
int arch_prctl_spec_ctrl_get(struct task_struct *task, unsigned long which);
int arch_prctl_spec_ctrl_set(struct task_struct *task, unsigned long which, unsigned long ctrl);
/* AMD LS_CFG value and its family's store-bypass-disable bit. */
extern u64 x86_amd_ls_cfg_base;
extern u64 x86_amd_ls_cfg_ssbd_mask;

/* Gives a secondary processor the boot value of IA32_SPEC_CTRL. */
void x86_spec_ctrl_setup_ap(void);
/* Applies the SRBDS choice to the current processor. */
void update_srbds_msr(void);
/* Turns on AMD store-bypass disabling on the current processor. */
void x86_amd_ssb_disable(void);
/* This processor's cached IA32_SPEC_CTRL value. */
u64 spec_ctrl_current(void);
/* Stores the value as current and writes the MSR, unless it is unchanged
 * or the entry code writes it on return to user (kernel IBRS). */
void update_spec_ctrl_cond(u64 val);
/* Re-evaluates the SMT-dependent mitigations after SMT control changed. */
void arch_smt_update(void);
/* The value of IA32_ARCH_CAPABILITIES, or 0 without it. */
u64 x86_read_arch_cap_msr(void);
/* Gives this processor's IA32_SPEC_CTRL the STIBP bit of the boot value
 * (run on each processor when SMT control changes it). */
void update_stibp_msr(void *info);
/* For the module loader: false (with a warning) when a module without
 * retpolines is loaded while a Spectre v2 mitigation is in force. */
bool retpoline_module_ok(bool has_retpoline);
/* A hook for the BPF sysctl: the new value of the unprivileged switch. */
void unpriv_ebpf_notify(int new_state);
}

DECLARE_PER_CPU(u64, x86_spec_ctrl_current);

#endif
