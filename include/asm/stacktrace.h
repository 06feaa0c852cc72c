/* The chain of stacks a kernel back-trace walks: the task stack, the
 * interrupt stack, the exception (IST) stacks and the entry stack. */
#ifndef _ASM_X86_STACKTRACE_H
#define _ASM_X86_STACKTRACE_H

#include <tarel/compiler.h>
#include <tarel/types.h>

struct task_struct;
struct pt_regs;

enum stack_type {
	STACK_TYPE_UNKNOWN = 0,
	STACK_TYPE_TASK = 1,
	STACK_TYPE_IRQ = 2,
	STACK_TYPE_SOFTIRQ = 3,		/* not used on this architecture */
	STACK_TYPE_ENTRY = 4,
	STACK_TYPE_EXCEPTION = 5,	/* IST 1 (#DF) .. */
	STACK_TYPE_EXCEPTION_LAST = 8,	/* .. IST 4 (#MC) */
};

/* The half-open range [begin, end) of one stack, and where the stack
 * pointer of the code it interrupted was saved (NULL for none). */
struct stack_info {
	enum stack_type type;
	unsigned long *begin, *end, *next_sp;
};

#define N_EXCEPTION_STACKS 4
#define IRQ_STACK_SIZE (16 * 1024)
#define ENTRY_STACK_SIZE 4096

extern "C" {
bool in_task_stack(unsigned long *stack, struct task_struct *task, struct stack_info *info);
bool in_entry_stack(unsigned long *stack, struct stack_info *info);
/* 0 and the stack holding addr, or -EINVAL; with a visit mask, a stack
 * type seen before is refused (a loop across stacks). */
int get_stack_info(unsigned long *stack, struct task_struct *task, struct stack_info *info,
		   unsigned long *visit_mask);
const char *stack_type_name(enum stack_type type);
}

static inline bool on_stack(const struct stack_info *info, const void *addr, size_t len)
{
	const void *begin = info->begin;
	const void *end = info->end;

	return info->type != STACK_TYPE_UNKNOWN && addr >= begin && addr < end &&
	       (const char *)addr + len > addr && (const char *)addr + len <= end;
}

/* The stack pointer of the calling function. */
static __always_inline unsigned long *get_stack_pointer_current(void)
{
	unsigned long sp;

	asm volatile("mov %%rsp, %0" : "=r"(sp));
	return (unsigned long *)sp;
}

#endif
