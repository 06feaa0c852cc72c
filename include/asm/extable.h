/* Exception-table entries and the fix-ups applied when a listed kernel
 * instruction faults. */
#ifndef _ASM_EXTABLE_H
#define _ASM_EXTABLE_H

#include <asm/ptrace.h>
#include <asm/traps.h>

/* One instruction allowed to fault.  Each field is a displacement from the
 * field's own address, so moving an entry changes its values: sort with
 * swap_ex, never with a plain copy.  This layout is also the format of the
 * __ex_table section of the image and of every module. */
struct exception_table_entry {
	int insn, fixup, handler;
};
static_assert(sizeof(struct exception_table_entry) == 12, "exception table entry");

#define ARCH_HAS_RELATIVE_EXTABLE

/* A fix-up handler: repairs the frame and returns true when it did. */
typedef bool (*ex_handler_t)(const struct exception_table_entry *fixup,
			     struct pt_regs *regs, int trapnr);

static inline unsigned long ex_insn_addr(const struct exception_table_entry *x)
{
	return (unsigned long)&x->insn + x->insn;
}
static inline unsigned long ex_fixup_addr(const struct exception_table_entry *x)
{
	return (unsigned long)&x->fixup + x->fixup;
}
static inline ex_handler_t ex_fixup_handler(const struct exception_table_entry *x)
{
	return (ex_handler_t)((unsigned long)&x->handler + x->handler);
}

extern "C" {
/* 1 if a fix-up was applied to regs, else 0. */
int fixup_exception(struct pt_regs *regs, int trapnr);
/* Whether the entry for ip resumes with the trap number (ex_handler_fault). */
bool ex_has_fault_handler(unsigned long ip);
void early_fixup_exception(struct pt_regs *regs, int trapnr);
void show_regs(struct pt_regs *regs);
extern int early_recursion_flag;

bool ex_handler_default(const struct exception_table_entry *fixup, struct pt_regs *regs,
			int trapnr);
bool ex_handler_fault(const struct exception_table_entry *fixup, struct pt_regs *regs,
		      int trapnr);
bool ex_handler_ext(const struct exception_table_entry *fixup, struct pt_regs *regs,
		    int trapnr);
bool ex_handler_refcount(const struct exception_table_entry *fixup, struct pt_regs *regs,
			 int trapnr);
bool ex_handler_clear_fs(const struct exception_table_entry *fixup, struct pt_regs *regs,
			 int trapnr);
bool ex_handler_fprestore(const struct exception_table_entry *fixup, struct pt_regs *regs,
			  int trapnr);
bool ex_handler_rdmsr_unsafe(const struct exception_table_entry *fixup,
			     struct pt_regs *regs, int trapnr);
bool ex_handler_wrmsr_unsafe(const struct exception_table_entry *fixup,
			     struct pt_regs *regs, int trapnr);
}

#endif
