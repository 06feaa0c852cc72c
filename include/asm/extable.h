#ifndef _ASM_EXTABLE_H
#define _ASM_EXTABLE_H

#include <asm/ptrace.h>

/* Trap numbers. */
enum {
	X86_TRAP_DE = 0,
	X86_TRAP_DB = 1,
	X86_TRAP_NMI = 2,
	X86_TRAP_BP = 3,
	X86_TRAP_OF = 4,
	X86_TRAP_BR = 5,
	X86_TRAP_UD = 6,
	X86_TRAP_NM = 7,
	X86_TRAP_DF = 8,
	X86_TRAP_OLD_MF = 9,
	X86_TRAP_TS = 10,
	X86_TRAP_NP = 11,
	X86_TRAP_SS = 12,
	X86_TRAP_GP = 13,
	X86_TRAP_PF = 14,
	X86_TRAP_SPURIOUS = 15,
	X86_TRAP_MF = 16,
	X86_TRAP_AC = 17,
	X86_TRAP_MC = 18,
	X86_TRAP_XF = 19,
};

extern "C" {
int fixup_exception(struct pt_regs *regs, int trapnr);
int fixup_bug(struct pt_regs *regs, int trapnr);
void early_fixup_exception(struct pt_regs *regs, int trapnr);
void show_regs(struct pt_regs *regs);
extern int early_recursion_flag;
}

#endif
