/* Processor exception numbers and the trap handlers behind the entry stubs. */
#ifndef _ASM_X86_TRAPS_H
#define _ASM_X86_TRAPS_H

#include <tarel/compiler.h>
#include <tarel/jump_label.h>
#include <tarel/types.h>

struct pt_regs;

/* Trap numbers (the exception vectors). */
enum {
	X86_TRAP_DE = 0,	/* divide error */
	X86_TRAP_DB = 1,	/* debug */
	X86_TRAP_NMI = 2,	/* non-maskable interrupt */
	X86_TRAP_BP = 3,	/* breakpoint */
	X86_TRAP_OF = 4,	/* overflow */
	X86_TRAP_BR = 5,	/* bound range exceeded */
	X86_TRAP_UD = 6,	/* invalid opcode */
	X86_TRAP_NM = 7,	/* device not available */
	X86_TRAP_DF = 8,	/* double fault */
	X86_TRAP_OLD_MF = 9,	/* coprocessor segment overrun */
	X86_TRAP_TS = 10,	/* invalid TSS */
	X86_TRAP_NP = 11,	/* segment not present */
	X86_TRAP_SS = 12,	/* stack segment */
	X86_TRAP_GP = 13,	/* general protection */
	X86_TRAP_PF = 14,	/* page fault */
	X86_TRAP_SPURIOUS = 15,	/* spurious interrupt */
	X86_TRAP_MF = 16,	/* x87 floating point */
	X86_TRAP_AC = 17,	/* alignment check */
	X86_TRAP_MC = 18,	/* machine check */
	X86_TRAP_XF = 19,	/* SIMD floating point */
	X86_TRAP_IRET = 32,	/* IRET exception */
};

/* DR6 bits kept after a debug trap: B0-B3, BD, BS and BT. */
#define DR_TRAP_BITS 0xf
#define DR_STEP 0x4000
#define DR6_KEPT_BITS 0xf00f

extern "C" {
DECLARE_STATIC_KEY_FALSE(trace_pagefault_key);
DECLARE_STATIC_KEY_FALSE(trace_resched_ipi_key);

/* The exception entry stubs (arch/x86/entry/entry_64.S). */
void divide_error(void);
void debug(void);
void nmi(void);
void int3(void);
void overflow(void);
void bounds(void);
void invalid_op(void);
void device_not_available(void);
void double_fault(void);
void coprocessor_segment_overrun(void);
void invalid_TSS(void);
void segment_not_present(void);
void stack_segment(void);
void general_protection(void);
void spurious_interrupt_bug(void);
void coprocessor_error(void);
void alignment_check(void);
void machine_check(void);
void simd_coprocessor_error(void);
void entry_INT80_compat(void);
void page_fault(void);
/* The IRETQ of every return from an exception or interrupt. */
extern const char native_irq_return_iret[];

/* The handlers they call. */
void do_divide_error(struct pt_regs *regs, long error_code);
void do_debug(struct pt_regs *regs, long error_code);
void do_nmi(struct pt_regs *regs, long error_code);
void do_int3(struct pt_regs *regs, long error_code);
void do_overflow(struct pt_regs *regs, long error_code);
void do_bounds(struct pt_regs *regs, long error_code);
void do_invalid_op(struct pt_regs *regs, long error_code);
void do_device_not_available(struct pt_regs *regs, long error_code);
void do_double_fault(struct pt_regs *regs, long error_code);
void do_coprocessor_segment_overrun(struct pt_regs *regs, long error_code);
void do_invalid_TSS(struct pt_regs *regs, long error_code);
void do_segment_not_present(struct pt_regs *regs, long error_code);
void do_stack_segment(struct pt_regs *regs, long error_code);
void do_general_protection(struct pt_regs *regs, long error_code);
void do_spurious_interrupt_bug(struct pt_regs *regs, long error_code);
void do_coprocessor_error(struct pt_regs *regs, long error_code);
void do_alignment_check(struct pt_regs *regs, long error_code);
void do_simd_coprocessor_error(struct pt_regs *regs, long error_code);
void do_mce(struct pt_regs *regs, long error_code);

struct pt_regs *sync_regs(struct pt_regs *eregs);
struct bad_iret_stack;
struct bad_iret_stack *fixup_bad_iret(struct bad_iret_stack *s);

int fixup_bug(struct pt_regs *regs, int trapnr);
int is_valid_bugaddr(unsigned long addr);
void ist_enter(struct pt_regs *regs);
void ist_exit(struct pt_regs *regs);
void ist_begin_non_atomic(struct pt_regs *regs);
void ist_end_non_atomic(void);
void math_error(struct pt_regs *regs, int error_code, int trapnr);
__noreturn void handle_stack_overflow(const char *message, struct pt_regs *regs,
				      unsigned long fault_address);

void trap_init(void);

/* Registration callbacks of the page-fault ("page_fault_user",
 * "page_fault_kernel") and reschedule-IPI ("reschedule_entry",
 * "reschedule_exit") trace points: they count on the keys below. */
int trace_pagefault_reg(void);
void trace_pagefault_unreg(void);
int trace_resched_ipi_reg(void);
void trace_resched_ipi_unreg(void);

/* The last step of an oops that kills the task: on a fresh stack. */
__noreturn void rewind_stack_and_make_dead(int signr);
__noreturn void make_task_dead(int signr);
}

#endif
