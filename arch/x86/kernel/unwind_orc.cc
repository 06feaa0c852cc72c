/* The ORC unwinder.
 *
 * For any kernel code address an ORC entry tells how to find the caller's
 * stack pointer (sp_reg + sp_offset) and frame pointer, and whether the
 * frame is a call frame or a saved register frame (full pt_regs, or only
 * the five hardware words of an iret frame).  The build places the tables
 * in the image (scripts/orc_gen.py); unwind_init sorts them and builds the
 * fast-lookup table.
 *
 * The walk never faults: every stack word is read only after
 * stack_access_ok found it inside a known stack, and a loop across stacks
 * is cut by the visit mask of get_stack_info.  Errors end the walk with
 * state->error set; all messages are printed once, deferred, so that the
 * unwinder is safe in any context. */
#include <asm/sections.h>
#include <asm/stacktrace.h>
#include <asm/switch_to.h>
#include <asm/unwind.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/sort.h>
#include <tarel/string.h>

#include "unwind_orc.h"

/* The exception-table code's kernel-text test (modules and trampolines
 * included); weak until it is linked everywhere. */
extern "C" int __kernel_text_address(unsigned long addr) __attribute__((__weak__));

/* A message printed once per site, through the deferred path (callers may
 * hold scheduler locks or run in an NMI). */
#define orc_warn(fmt, ...)                                                       \
	do {                                                                     \
		static bool __section(".data.once") __orc_warned;               \
		if (!__orc_warned) {                                             \
			__orc_warned = true;                                     \
			printk_deferred(KERN_WARNING "WARNING: " fmt, ##__VA_ARGS__); \
		}                                                                \
	} while (0)

extern "C" {
bool orc_init;
}

static struct orc_image_tables image;
static unsigned int lookup_num_blocks;
static unsigned int orc_num_entries;

/* The pair of tables being sorted: the swap must move an IP entry and its
 * ORC entry together. */
static int *cur_orc_ip_table;
static struct orc_entry *cur_orc_table;

/* Used for address 0 (a call through a NULL pointer): the return address
 * is at sp, as if just called. */
static struct orc_entry null_orc_entry = {
	.sp_offset = sizeof(long),
	.bp_offset = 0,
	.sp_reg = ORC_REG_SP,
	.bp_reg = ORC_REG_UNDEFINED,
	.type = ORC_TYPE_CALL,
	.end = 0,
};

static inline unsigned long orc_ip(const int *ip)
{
	return (unsigned long)ip + *ip;
}

static bool in_range(unsigned long addr, unsigned long start, unsigned long end)
{
	return addr >= start && addr < end;
}

/* Kernel code, for the return addresses a walk reports. */
static bool orc_kernel_text(unsigned long addr)
{
	if (__kernel_text_address)
		return __kernel_text_address(addr);
	return in_range(addr, image.text_start, image.text_end) ||
	       in_range(addr, image.inittext_start, image.inittext_end);
}

/* The last entry whose address is not above ip; none when the table is
 * empty or ip lies before its first entry. */
static struct orc_entry *__orc_find(int *ip_table, struct orc_entry *u_table,
				    unsigned int num_entries, unsigned long ip)
{
	int *first = ip_table;
	int *last = ip_table + num_entries - 1;
	int *found = nullptr;

	if (!num_entries)
		return nullptr;

	while (first <= last) {
		int *mid = first + (last - first) / 2;

		if (orc_ip(mid) <= ip) {
			found = mid;
			first = mid + 1;
		} else {
			last = mid - 1;
		}
	}
	if (!found)
		return nullptr;
	return u_table + (found - ip_table);
}

extern "C" struct orc_entry *orc_find(unsigned long ip)
{
	if (ip == 0)
		return &null_orc_entry;

	if (!orc_init)
		return nullptr;

	/* The fast path: the lookup block narrows the search to the few
	 * entries of one 256-byte block. */
	if (in_range(ip, image.text_start, image.text_end)) {
		unsigned int idx = (ip - image.text_start) / LOOKUP_BLOCK_SIZE;
		unsigned int start, stop;

		if (unlikely(idx >= lookup_num_blocks - 1)) {
			orc_warn("WARNING: bad lookup idx: idx=%u num=%u ip=%pB\n", idx,
				 lookup_num_blocks, (void *)ip);
			return nullptr;
		}

		start = image.lookup[idx];
		stop = image.lookup[idx + 1] + 1;

		if (unlikely(start >= orc_num_entries || stop > orc_num_entries)) {
			orc_warn("WARNING: bad lookup value: idx=%u num=%u start=%u stop=%u ip=%pB\n",
				 idx, lookup_num_blocks, start, stop, (void *)ip);
			return nullptr;
		}

		return __orc_find(image.ip_table + start, image.orc_table + start, stop - start, ip);
	}

	/* Start-up code lies outside the lookup range. */
	if (in_range(ip, image.inittext_start, image.inittext_end))
		return __orc_find(image.ip_table, image.orc_table, orc_num_entries, ip);

	/* Module code and function-tracer trampolines join with their
	 * subsystems. */
	return nullptr;
}

static void orc_sort_swap(void *_a, void *_b, int size)
{
	int *a = static_cast<int *>(_a), *b = static_cast<int *>(_b);
	int delta = (int)((char *)_b - (char *)_a);
	int tmp;

	/* The values are relative to their own slots: moving one across
	 * delta bytes changes it by delta. */
	tmp = *a;
	*a = *b + delta;
	*b = tmp - delta;

	struct orc_entry *orc_a = cur_orc_table + (a - cur_orc_ip_table);
	struct orc_entry *orc_b = cur_orc_table + (b - cur_orc_ip_table);
	struct orc_entry orc_tmp = *orc_a;
	*orc_a = *orc_b;
	*orc_b = orc_tmp;
}

static int orc_sort_cmp(const void *_a, const void *_b)
{
	const int *a = static_cast<const int *>(_a), *b = static_cast<const int *>(_b);
	unsigned long a_val = orc_ip(a);
	unsigned long b_val = orc_ip(b);

	if (a_val > b_val)
		return 1;
	if (a_val < b_val)
		return -1;

	/* At one address a hole sorts first, so that the lookup, which takes
	 * the last entry not above the address, prefers the real entry. */
	struct orc_entry *orc_a = cur_orc_table + (a - cur_orc_ip_table);
	return orc_a->sp_reg == ORC_REG_UNDEFINED && !orc_a->end ? -1 : 1;
}

extern "C" void __unwind_init(const struct orc_image_tables *t)
{
	size_t num_entries = t->ip_size / sizeof(int);

	orc_init = false;
	image = *t;

	if (!num_entries || t->orc_size % sizeof(struct orc_entry) != 0 ||
	    num_entries != t->orc_size / sizeof(struct orc_entry)) {
		orc_warn("WARNING: Bad or missing .orc_unwind table.  Disabling unwinder.\n");
		return;
	}
	orc_num_entries = num_entries;

	cur_orc_ip_table = t->ip_table;
	cur_orc_table = t->orc_table;
	sort(t->ip_table, num_entries, sizeof(int), orc_sort_cmp, orc_sort_swap);

	lookup_num_blocks = t->lookup_slots;
	if (lookup_num_blocks < 1) {
		orc_warn("WARNING: Corrupt .orc_unwind table.  Disabling unwinder.\n");
		return;
	}
	for (unsigned int i = 0; i < lookup_num_blocks - 1; i++) {
		struct orc_entry *orc = __orc_find(t->ip_table, t->orc_table, num_entries,
						   t->text_start + LOOKUP_BLOCK_SIZE * i);
		if (!orc) {
			orc_warn("WARNING: Corrupt .orc_unwind table.  Disabling unwinder.\n");
			return;
		}
		t->lookup[i] = orc - t->orc_table;
	}

	/* The last slot covers the end of the text. */
	struct orc_entry *orc = __orc_find(t->ip_table, t->orc_table, num_entries, t->text_end);
	if (!orc) {
		orc_warn("WARNING: Corrupt .orc_unwind table.  Disabling unwinder.\n");
		return;
	}
	t->lookup[lookup_num_blocks - 1] = orc - t->orc_table;

	orc_init = true;
}

#ifndef TAREL_HOSTED
extern "C" {
extern int __start_orc_unwind_ip[], __stop_orc_unwind_ip[];
extern struct orc_entry __start_orc_unwind[], __stop_orc_unwind[];
extern unsigned int orc_lookup[], orc_lookup_end[];
}

extern "C" void unwind_init(void)
{
	struct orc_image_tables t = {
		.ip_table = __start_orc_unwind_ip,
		.ip_size = (size_t)((char *)__stop_orc_unwind_ip - (char *)__start_orc_unwind_ip),
		.orc_table = __start_orc_unwind,
		.orc_size = (size_t)((char *)__stop_orc_unwind - (char *)__start_orc_unwind),
		.lookup = orc_lookup,
		.lookup_slots = (unsigned int)(orc_lookup_end - orc_lookup),
		.text_start = (unsigned long)_stext,
		.text_end = (unsigned long)_etext,
		.inittext_start = (unsigned long)_sinittext,
		.inittext_end = (unsigned long)_einittext,
	};

	__unwind_init(&t);
}
#endif

/* Module tables come with the module loader, which sorts them here; the
 * module keeps them once it has the fields for them. */
extern "C" void unwind_module_init(struct module *mod, void *orc_ip, size_t orc_ip_size,
				   void *orc, size_t orc_size)
{
	size_t num_entries = orc_ip_size / sizeof(int);

	/* Inconsistent tables are not used at all: no lookup may read past
	 * the shorter of the two. */
	if (WARN_ON_ONCE(orc_ip_size % sizeof(int) != 0 ||
			 orc_size % sizeof(struct orc_entry) != 0 ||
			 num_entries != orc_size / sizeof(struct orc_entry)))
		return;
	cur_orc_ip_table = static_cast<int *>(orc_ip);
	cur_orc_table = static_cast<struct orc_entry *>(orc);
	sort(orc_ip, num_entries, sizeof(int), orc_sort_cmp, orc_sort_swap);
}

extern "C" unsigned long unwind_get_return_address(struct unwind_state *state)
{
	if (unwind_done(state))
		return 0;
	return orc_kernel_text(state->ip) ? state->ip : 0;
}

extern "C" unsigned long *unwind_get_return_address_ptr(struct unwind_state *state)
{
	if (unwind_done(state))
		return nullptr;
	if (state->regs)
		return &state->regs->ip;
	if (state->sp)
		return (unsigned long *)state->sp - 1;
	return nullptr;
}

/* Whether [addr, addr + len) is on the current stack; if not, switch to
 * the stack that holds it, when there is one. */
static bool stack_access_ok(struct unwind_state *state, unsigned long addr, size_t len)
{
	struct stack_info *info = &state->stack_info;

	if (on_stack(info, (void *)addr, len))
		return true;
	return !get_stack_info((unsigned long *)addr, state->task, info, &state->stack_mask) &&
	       on_stack(info, (void *)addr, len);
}

static bool deref_stack_reg(struct unwind_state *state, unsigned long addr, unsigned long *val)
{
	if (!stack_access_ok(state, addr, sizeof(long)))
		return false;
	*val = READ_ONCE(*(unsigned long *)addr);
	return true;
}

static bool deref_stack_regs(struct unwind_state *state, unsigned long addr, unsigned long *ip,
			     unsigned long *sp)
{
	struct pt_regs *regs = (struct pt_regs *)addr;

	if (!stack_access_ok(state, addr, sizeof(struct pt_regs)))
		return false;
	*ip = regs->ip;
	*sp = regs->sp;
	return true;
}

/* The hardware frame is the last five words of a pt_regs. */
#define IRET_FRAME_OFFSET offsetof(struct pt_regs, ip)
#define IRET_FRAME_SIZE (sizeof(struct pt_regs) - IRET_FRAME_OFFSET)

static bool deref_stack_iret_regs(struct unwind_state *state, unsigned long addr,
				  unsigned long *ip, unsigned long *sp)
{
	struct pt_regs *regs = (struct pt_regs *)(addr - IRET_FRAME_OFFSET);

	if (!stack_access_ok(state, addr, IRET_FRAME_SIZE))
		return false;
	*ip = regs->ip;
	*sp = regs->sp;
	return true;
}

/* A general register saved in the register frame of the unwound code. */
static bool get_reg(struct unwind_state *state, unsigned int reg_off, unsigned long *val)
{
	unsigned int reg = reg_off / sizeof(long);

	if (!state->regs)
		return false;
	if (state->full_regs) {
		*val = ((unsigned long *)state->regs)[reg];
		return true;
	}
	if (state->prev_regs) {
		*val = ((unsigned long *)state->prev_regs)[reg];
		return true;
	}
	return false;
}

extern "C" bool unwind_next_frame(struct unwind_state *state)
{
	unsigned long ip_p, sp, tmp, orig_ip = state->ip, prev_sp = state->sp;
	enum stack_type prev_type = state->stack_info.type;
	struct orc_entry *orc;
	bool indirect = false;

	if (unwind_done(state))
		return false;

	/* Module tables must stay while they are read. */
	preempt_disable();

	/* The boundary with user mode ends the walk, without error. */
	if (state->regs && user_mode(state->regs))
		goto the_end;

	/* A return address is looked up at the call instruction before it;
	 * an interrupted ip is exact. */
	orc = orc_find(state->signal ? state->ip : state->ip - 1);
	if (!orc)
		goto err;

	if (orc->sp_reg == ORC_REG_UNDEFINED) {
		if (!orc->end)
			goto err;
		goto the_end;
	}

	/* The caller's stack pointer. */
	switch (orc->sp_reg) {
	case ORC_REG_SP:
		sp = state->sp + orc->sp_offset;
		break;
	case ORC_REG_BP:
		sp = state->bp + orc->sp_offset;
		break;
	case ORC_REG_SP_INDIRECT:
		sp = state->sp + orc->sp_offset;
		indirect = true;
		break;
	case ORC_REG_BP_INDIRECT:
		sp = state->bp + orc->sp_offset;
		indirect = true;
		break;
	case ORC_REG_R10:
		if (!get_reg(state, offsetof(struct pt_regs, r10), &sp)) {
			orc_warn("missing regs for base reg R10 at ip %pB\n", (void *)state->ip);
			goto err;
		}
		break;
	case ORC_REG_R13:
		if (!get_reg(state, offsetof(struct pt_regs, r13), &sp)) {
			orc_warn("missing regs for base reg R13 at ip %pB\n", (void *)state->ip);
			goto err;
		}
		break;
	case ORC_REG_DI:
		if (!get_reg(state, offsetof(struct pt_regs, di), &sp)) {
			orc_warn("missing regs for base reg DI at ip %pB\n", (void *)state->ip);
			goto err;
		}
		break;
	case ORC_REG_DX:
		if (!get_reg(state, offsetof(struct pt_regs, dx), &sp)) {
			orc_warn("missing regs for base reg DX at ip %pB\n", (void *)state->ip);
			goto err;
		}
		break;
	default:
		orc_warn("unknown SP base reg %d for ip %pB\n", orc->sp_reg, (void *)state->ip);
		goto err;
	}

	if (indirect) {
		if (!deref_stack_reg(state, sp, &sp))
			goto err;
	}

	/* The caller's instruction pointer, by frame type. */
	switch (orc->type) {
	case ORC_TYPE_CALL:
		ip_p = sp - sizeof(long);
		if (!deref_stack_reg(state, ip_p, &state->ip))
			goto err;
		/* Function-graph tracer trampolines translate back here once
		 * the tracer exists. */
		state->sp = sp;
		state->regs = nullptr;
		state->prev_regs = nullptr;
		state->signal = false;
		break;

	case ORC_TYPE_REGS:
		if (!deref_stack_regs(state, sp, &state->ip, &state->sp)) {
			orc_warn("can't dereference registers at %p for ip %pB\n", (void *)sp,
				 (void *)orig_ip);
			goto err;
		}
		state->regs = (struct pt_regs *)sp;
		state->prev_regs = nullptr;
		state->full_regs = true;
		state->signal = true;
		break;

	case ORC_TYPE_REGS_IRET:
		if (!deref_stack_iret_regs(state, sp, &state->ip, &state->sp)) {
			orc_warn("can't dereference iret registers at %p for ip %pB\n", (void *)sp,
				 (void *)orig_ip);
			goto err;
		}
		if (state->full_regs)
			state->prev_regs = state->regs;
		state->regs = (struct pt_regs *)(sp - IRET_FRAME_OFFSET);
		state->full_regs = false;
		state->signal = true;
		break;

	default:
		orc_warn("unknown .orc_unwind entry type %d for ip %pB\n", orc->type,
			 (void *)orig_ip);
		goto err;
	}

	/* The caller's frame pointer. */
	switch (orc->bp_reg) {
	case ORC_REG_UNDEFINED:
		if (get_reg(state, offsetof(struct pt_regs, bp), &tmp))
			state->bp = tmp;
		break;
	case ORC_REG_PREV_SP:
		if (!deref_stack_reg(state, sp + orc->bp_offset, &state->bp))
			goto err;
		break;
	case ORC_REG_BP:
		if (!deref_stack_reg(state, state->bp + orc->bp_offset, &state->bp))
			goto err;
		break;
	default:
		orc_warn("unknown BP base reg %d for ip %pB\n", orc->bp_reg, (void *)orig_ip);
		goto err;
	}

	/* On the same stack the stack pointer must move up, or the walk
	 * could loop for ever. */
	if (state->stack_info.type == prev_type &&
	    on_stack(&state->stack_info, (void *)state->sp, sizeof(long)) &&
	    state->sp <= prev_sp) {
		orc_warn("stack going in the wrong direction? ip=%pB\n", (void *)orig_ip);
		goto err;
	}

	preempt_enable();
	return true;

err:
	state->error = true;
the_end:
	preempt_enable();
	state->stack_info.type = STACK_TYPE_UNKNOWN;
	return false;
}

extern "C" void __unwind_start(struct unwind_state *state, struct task_struct *task,
			       struct pt_regs *regs, unsigned long *first_frame)
{
	memset(state, 0, sizeof(*state));
	state->task = task;

	/* Without tables, or for a task running elsewhere, nothing can be
	 * said about its stack. */
	if (!orc_init)
		goto err;
	if (task != current && READ_ONCE(task->on_cpu))
		goto err;

	if (regs) {
		if (user_mode(regs))
			goto the_end;
		state->ip = regs->ip;
		state->sp = regs->sp;
		state->bp = regs->bp;
		state->regs = regs;
		state->full_regs = true;
		state->signal = true;
	} else if (task == current) {
		/* This function's own frame: the walk below skips it and
		 * every frame up to first_frame. */
		asm volatile("lea (%%rip), %0\n\t"
			     "mov %%rsp, %1\n\t"
			     "mov %%rbp, %2\n\t"
			     : "=r"(state->ip), "=r"(state->sp), "=r"(state->bp));
	} else {
		/* A switched-out task: from the frame __switch_to_asm left. */
		struct inactive_task_frame *frame = (struct inactive_task_frame *)task->thread.sp;

		state->sp = task->thread.sp + sizeof(*frame);
		state->bp = READ_ONCE(frame->bp);
		state->ip = READ_ONCE(frame->ret_addr);
		state->signal = state->ip == (unsigned long)ret_from_fork;
	}

	if (get_stack_info((unsigned long *)state->sp, state->task, &state->stack_info,
			   &state->stack_mask)) {
		/* The stack pointer may sit just below a stack (a guard page);
		 * try the page above. */
		state->error = true;
		if (get_stack_info((unsigned long *)ALIGN(state->sp, 4096UL), state->task,
				   &state->stack_info, &state->stack_mask))
			return;
	}

	/* A register frame is where the caller stands: go on to the code it
	 * interrupted. */
	if (regs) {
		unwind_next_frame(state);
		return;
	}

	/* Otherwise skip frames up to the one the caller asked for. */
	while (!unwind_done(state) &&
	       (!on_stack(&state->stack_info, first_frame, sizeof(long)) ||
		state->sp <= (unsigned long)first_frame))
		unwind_next_frame(state);
	return;

err:
	state->error = true;
the_end:
	state->stack_info.type = STACK_TYPE_UNKNOWN;
}

/* ------------------------------------------------------------------ */
/* Stack traces                                                         */
/* ------------------------------------------------------------------ */

static int save_stack_address(struct stack_trace *trace, unsigned long addr, bool nosched)
{
	/* Scheduler functions are told apart once the scheduler exists. */
	if (trace->skip > 0) {
		trace->skip--;
		return 0;
	}
	if (trace->nr_entries >= trace->max_entries)
		return -1;
	trace->entries[trace->nr_entries++] = addr;
	return 0;
}

/* Out of line, and never a tail call from its callers, so that the frames
 * a trace skips are always the same two: the unwinder's and this one. */
static noinline void __save_stack_trace(struct stack_trace *trace, struct task_struct *task,
					struct pt_regs *regs, bool nosched)
{
	struct unwind_state state;
	unsigned long addr;

	if (regs)
		save_stack_address(trace, regs->ip, nosched);

	for (unwind_start(&state, task, regs, nullptr); !unwind_done(&state);
	     unwind_next_frame(&state)) {
		addr = unwind_get_return_address(&state);
		if (!addr || save_stack_address(trace, addr, nosched))
			break;
	}

	if (trace->nr_entries < trace->max_entries)
		trace->entries[trace->nr_entries++] = ULONG_MAX;
}

extern "C" noinline void save_stack_trace(struct stack_trace *trace)
{
	trace->skip++;
	__save_stack_trace(trace, current, nullptr, false);
	barrier();
}

extern "C" void save_stack_trace_regs(struct pt_regs *regs, struct stack_trace *trace)
{
	__save_stack_trace(trace, current, regs, false);
}

extern "C" void save_stack_trace_tsk(struct task_struct *task, struct stack_trace *trace)
{
	if (!task->stack)
		return;
	if (task == current)
		trace->skip++;
	__save_stack_trace(trace, task, nullptr, true);
	barrier();
}

/* Kernel threads and idle tasks end their walk without a user frame. */
#define PF_IDLE_FLAG 0x00000002
#define PF_KTHREAD_FLAG 0x00200000

extern "C" int save_stack_trace_tsk_reliable(struct task_struct *task, struct stack_trace *trace)
{
	struct unwind_state state;
	struct pt_regs *regs;
	unsigned long addr;

	if (!task->stack)
		return 0;

	for (unwind_start(&state, task, nullptr, nullptr); !unwind_done(&state) &&
							   !unwind_error(&state);
	     unwind_next_frame(&state)) {
		regs = unwind_get_entry_regs(&state, nullptr);
		if (regs) {
			/* The user-mode frame ends a reliable walk. */
			if (user_mode(regs))
				goto success;
			return -EINVAL;
		}

		addr = unwind_get_return_address(&state);
		if (!addr)
			return -EINVAL;
		if (save_stack_address(trace, addr, false))
			return -EINVAL;
	}

	if (unwind_error(&state))
		return -EINVAL;

	/* Task flags come with processes: until then every task is a
	 * kernel thread, whose walk may end without a user frame. */

success:
	if (trace->nr_entries < trace->max_entries)
		trace->entries[trace->nr_entries++] = ULONG_MAX;
	return 0;
}

/* User stacks can be followed once tasks have address spaces. */
extern "C" void save_stack_trace_user(struct stack_trace *trace)
{
	if (trace->nr_entries < trace->max_entries)
		trace->entries[trace->nr_entries++] = ULONG_MAX;
}
