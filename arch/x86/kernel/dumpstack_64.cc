/* The stacks of a 64-bit processor: the task stack, the interrupt stack,
 * the four IST stacks of the double fault, NMI, debug and machine-check
 * exceptions, and the small entry stack.  A back-trace crosses from one to
 * the next through the stack pointer each saved of the code it
 * interrupted. */
#include <asm/stacktrace.h>
#include <tarel/errno.h>
#include <tarel/percpu-defs.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/smp.h>

/* The trap set-up owns these per-processor records: the initial tops of
 * the IST stacks, the top of the interrupt stack and the entry stack.
 * Until it defines them they read as absent, and only the task stack is
 * known. */
struct orig_ist_tops {
	unsigned long ist[7];
};
extern "C" {
extern struct orig_ist_tops orig_ist __attribute__((__weak__));
extern char *irq_stack_ptr __attribute__((__weak__));
extern char entry_stack_storage[] __attribute__((__weak__));
}

static const char *const exception_stack_names[N_EXCEPTION_STACKS] = {
	"#DF", "NMI", "#DB", "#MC",
};

static const unsigned long exception_stack_sizes[N_EXCEPTION_STACKS] = {
	8192, 8192, 16384, 8192,
};

extern "C" const char *stack_type_name(enum stack_type type)
{
	if (type == STACK_TYPE_IRQ)
		return "IRQ";
	if (type == STACK_TYPE_ENTRY)
		return "ENTRY_TRAMPOLINE";
	if (type >= STACK_TYPE_EXCEPTION && type <= STACK_TYPE_EXCEPTION_LAST)
		return exception_stack_names[type - STACK_TYPE_EXCEPTION];
	return nullptr;
}

extern "C" bool in_task_stack(unsigned long *stack, struct task_struct *task,
			      struct stack_info *info)
{
	unsigned long *begin = (unsigned long *)task->stack;
	unsigned long *end = (unsigned long *)((char *)task->stack + THREAD_SIZE);

	if (!begin || stack < begin || stack >= end)
		return false;

	info->type = STACK_TYPE_TASK;
	info->begin = begin;
	info->end = end;
	info->next_sp = nullptr;
	return true;
}

static bool in_exception_stack(unsigned long *stack, struct stack_info *info)
{
	if (!&orig_ist)
		return false;

	const struct orig_ist_tops *tops = raw_cpu_ptr(&orig_ist);
	for (unsigned int k = 0; k < N_EXCEPTION_STACKS; k++) {
		unsigned long *end = (unsigned long *)tops->ist[k];
		if (!end)
			continue;
		unsigned long *begin = end - exception_stack_sizes[k] / sizeof(long);

		/* The top word is never a valid frame. */
		if (stack <= begin || stack >= end)
			continue;

		info->type = (enum stack_type)(STACK_TYPE_EXCEPTION + k);
		info->begin = begin;
		info->end = end;
		/* The interrupted stack pointer in the hardware frame. */
		info->next_sp = (unsigned long *)*(end - 2);
		return true;
	}
	return false;
}

static bool in_irq_stack(unsigned long *stack, struct stack_info *info)
{
	if (!&irq_stack_ptr)
		return false;

	unsigned long *end = (unsigned long *)*raw_cpu_ptr(&irq_stack_ptr);
	if (!end)
		return false;
	unsigned long *begin = end - IRQ_STACK_SIZE / sizeof(long);

	if (stack <= begin || stack > end)
		return false;

	info->type = STACK_TYPE_IRQ;
	info->begin = begin;
	info->end = end;
	/* The interrupt entry saved the interrupted stack pointer in the
	 * stack's last word. */
	info->next_sp = (unsigned long *)*(end - 1);
	return true;
}

extern "C" bool in_entry_stack(unsigned long *stack, struct stack_info *info)
{
	if (!entry_stack_storage)
		return false;

	unsigned long *begin = (unsigned long *)raw_cpu_ptr(&entry_stack_storage[0]);
	unsigned long *end = begin + ENTRY_STACK_SIZE / sizeof(long);

	if (stack < begin || stack >= end)
		return false;

	info->type = STACK_TYPE_ENTRY;
	info->begin = begin;
	info->end = end;
	info->next_sp = nullptr;
	return true;
}

extern "C" int get_stack_info(unsigned long *stack, struct task_struct *task,
			      struct stack_info *info, unsigned long *visit_mask)
{
	if (!stack)
		goto unknown;

	task = task ?: current;

	if (in_task_stack(stack, task, info))
		goto recursion_check;

	/* The other stacks belong to whoever runs here: only the current
	 * task can be on them. */
	if (task != current)
		goto unknown;

	if (in_exception_stack(stack, info))
		goto recursion_check;
	if (in_irq_stack(stack, info))
		goto recursion_check;
	if (in_entry_stack(stack, info))
		goto recursion_check;

	goto unknown;

recursion_check:
	/* A stack seen before in this walk means the links loop. */
	if (visit_mask) {
		if (*visit_mask & (1UL << info->type)) {
			static bool __section(".data.once") warned;
			if (!warned) {
				warned = true;
				printk_deferred(KERN_WARNING "WARNING: stack recursion on stack type %d\n",
						info->type);
			}
			goto unknown;
		}
		*visit_mask |= 1UL << info->type;
	}
	return 0;

unknown:
	info->type = STACK_TYPE_UNKNOWN;
	return -EINVAL;
}
