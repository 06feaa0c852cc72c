/* The register frame saved on kernel entry. */
#ifndef _ASM_PTRACE_H
#define _ASM_PTRACE_H

#ifdef __ASSEMBLY__
#define SIZEOF_PTREGS (21 * 8)
#else
#include <tarel/types.h>

struct pt_regs {
	unsigned long r15;
	unsigned long r14;
	unsigned long r13;
	unsigned long r12;
	unsigned long bp;
	unsigned long bx;
	unsigned long r11;
	unsigned long r10;
	unsigned long r9;
	unsigned long r8;
	unsigned long ax;
	unsigned long cx;
	unsigned long dx;
	unsigned long si;
	unsigned long di;
	/* System call number, error code, or interrupt vector. */
	unsigned long orig_ax;
	/* The hardware frame. */
	unsigned long ip;
	unsigned long cs;
	unsigned long flags;
	unsigned long sp;
	unsigned long ss;
};

#define SIZEOF_PTREGS sizeof(struct pt_regs)
static_assert(sizeof(struct pt_regs) == 21 * 8, "pt_regs layout");
static_assert(__builtin_offsetof(struct pt_regs, orig_ax) == 15 * 8, "pt_regs orig_ax");

static inline bool user_mode(const struct pt_regs *regs) { return regs->cs & 3; }
#endif

#endif
