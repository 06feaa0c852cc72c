/* The ORC unwinder: walks kernel stacks frame by frame without frame
 * pointers, across stacks and saved register frames. */
#ifndef _ASM_X86_UNWIND_H
#define _ASM_X86_UNWIND_H

#include <asm/ptrace.h>
#include <asm/stacktrace.h>
#include <tarel/sched.h>
#include <tarel/types.h>

struct task_struct;
struct module;

struct unwind_state {
	struct stack_info stack_info;
	unsigned long stack_mask;	/* stack types visited */
	struct task_struct *task;
	int graph_idx;
	bool error;
	bool signal;	/* the frame was interrupted: ip is exact */
	bool full_regs;	/* regs is a full frame, not just the iret part */
	unsigned long sp, bp, ip;
	struct pt_regs *regs, *prev_regs;
};

/* A recorded back-trace; ends with ULONG_MAX when there is room. */
struct stack_trace {
	unsigned int nr_entries, max_entries;
	unsigned long *entries;
	int skip;	/* leading addresses to drop */
};

extern "C" {
void unwind_init(void);
void unwind_module_init(struct module *mod, void *orc_ip, size_t orc_ip_size, void *orc,
			size_t orc_size);
void __unwind_start(struct unwind_state *state, struct task_struct *task, struct pt_regs *regs,
		    unsigned long *first_frame);
bool unwind_next_frame(struct unwind_state *state);
unsigned long unwind_get_return_address(struct unwind_state *state);
unsigned long *unwind_get_return_address_ptr(struct unwind_state *state);

void save_stack_trace(struct stack_trace *trace);
void save_stack_trace_regs(struct pt_regs *regs, struct stack_trace *trace);
void save_stack_trace_tsk(struct task_struct *task, struct stack_trace *trace);
int save_stack_trace_tsk_reliable(struct task_struct *task, struct stack_trace *trace);
void save_stack_trace_user(struct stack_trace *trace);
}

static inline bool unwind_done(struct unwind_state *state)
{
	return state->stack_info.type == STACK_TYPE_UNKNOWN;
}

static inline bool unwind_error(struct unwind_state *state)
{
	return state->error;
}

static inline void unwind_start(struct unwind_state *state, struct task_struct *task,
				struct pt_regs *regs, unsigned long *first_frame)
{
	/* By default from the frame's stack pointer, the caller's own for
	 * the current task, or where a switched-out task stopped. */
	if (!first_frame) {
		if (regs)
			first_frame = (unsigned long *)regs->sp;
		else if (task == current)
			first_frame = get_stack_pointer_current();
		else
			first_frame = (unsigned long *)task->thread.sp;
	}
	__unwind_start(state, task, regs, first_frame);
}

/* The register frame the unwinder stands at, or NULL; partial when only
 * its five hardware words are valid. */
static inline struct pt_regs *unwind_get_entry_regs(struct unwind_state *state, bool *partial)
{
	if (unwind_done(state))
		return nullptr;
	if (partial)
		*partial = !state->full_regs;
	return state->regs;
}

#endif
