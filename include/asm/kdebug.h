/* Oops reporting: the entry of every fatal kernel-mode trap, its
 * serialisation, the register dumps, and the events of the die chain. */
#ifndef _ASM_X86_KDEBUG_H
#define _ASM_X86_KDEBUG_H

#include <tarel/compiler.h>
#include <tarel/types.h>

struct pt_regs;
struct task_struct;

/* Events of the die chain (notify_die). */
enum die_val {
	DIE_OOPS = 1,
	DIE_INT3,
	DIE_DEBUG,
	DIE_PANIC,
	DIE_NMI,
	DIE_DIE,
	DIE_KERNELDEBUG,
	DIE_TRAP,
	DIE_GPF,
	DIE_CALL,
	DIE_PAGE_FAULT,
	DIE_NMIUNKNOWN,
};

/* How much of a register frame __show_regs prints. */
enum show_regs_mode {
	SHOW_REGS_SHORT,	/* the general registers */
	SHOW_REGS_USER,		/* and the user FS and GS bases */
	SHOW_REGS_ALL,		/* and selectors, control and debug registers */
};

extern "C" {
/* The oops entry of every trap handler: reports and then kills the task or
 * panics; returns only when a die notifier took the event. */
void die(const char *str, struct pt_regs *regs, long err);
/* 1 if a die notifier consumed the oops, else 0. */
int __die(const char *str, struct pt_regs *regs, long err);
/* Serialises oops reports across processors; returns the saved interrupt
 * flags for oops_end. */
unsigned long oops_begin(void);
/* Ends a report begun by oops_begin; with signr 0 it returns, otherwise
 * the task dies with signr or the system panics. */
void oops_end(unsigned long flags, struct pt_regs *regs, int signr);

void show_regs(struct pt_regs *regs);
void __show_regs(struct pt_regs *regs, enum show_regs_mode mode);
void show_iret_regs(struct pt_regs *regs);
void show_ip(struct pt_regs *regs, const char *loglvl);
void show_opcodes(struct pt_regs *regs, const char *loglvl);
void show_stack(struct task_struct *task, unsigned long *sp);
void show_stack_regs(struct pt_regs *regs);
void show_trace_log_lvl(struct task_struct *task, struct pt_regs *regs, unsigned long *stack,
			const char *log_lvl);

/* Non-zero makes every oops end in a panic ("oops=panic"). */
extern int panic_on_oops;
}

#endif
