/* The x86 machine-level restart, halt and power-off operations. */
#ifndef _ASM_X86_REBOOT_H
#define _ASM_X86_REBOOT_H

#include <tarel/types.h>

struct pt_regs;

/* Slot order is fixed: a hypervisor platform replaces the whole table. */
struct machine_ops {
	void (*restart)(char *cmd);
	void (*halt)(void);
	void (*power_off)(void);
	void (*shutdown)(void);
	void (*crash_shutdown)(struct pt_regs *regs);
	void (*emergency_restart)(void);
};

extern "C" {
extern struct machine_ops machine_ops;
extern int reboot_emergency;

void native_machine_crash_shutdown(struct pt_regs *regs);
void machine_real_restart(unsigned int type);
/* The stop of a processor that lost the panic race in NMI context. */
__attribute__((__noreturn__)) void nmi_panic_self_stop(struct pt_regs *regs);
void cpu_emergency_disable_virtualization(void);
void mach_reboot_fixups(void);
}

#endif
