/* Oops reports and stack dumps.
 *
 * An oops is serialised across processors by die_lock (a nested oops on
 * the same processor goes on without it, so that it can still print),
 * prints its header, the registers and a call trace, and ends by killing
 * the task or panicking.  A call trace walks the chain of stacks with the
 * unwinder; every kernel-text word on the way is printed, those the
 * unwinder did not vouch for with a "? " in front. */
#include <asm/cpufeature.h>
#include <asm/kdebug.h>
#include <asm/ptrace.h>
#include <asm/sections.h>
#include <asm/stacktrace.h>
#include <asm/traps.h>
#include <asm/unwind.h>
#include <tarel/irqflags.h>
#include <tarel/kdebug.h>
#include <tarel/kernel.h>
#include <tarel/nmi.h>
#include <tarel/panic.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/uaccess.h>

#ifndef SIGSEGV
#define SIGSEGV 11
#endif

extern "C" {
/* Kernel-text test of the exception-table code; weak until it is
 * linked everywhere, with the image's own text ranges as the fallback. */
int __kernel_text_address(unsigned long addr) __attribute__((__weak__));
void bust_spinlocks(int yes);
void show_regs_print_info(const char *log_lvl);
}

static arch_spinlock_t die_lock = __ARCH_SPIN_LOCK_UNLOCKED;
static int die_owner = -1;
static unsigned int die_nest_count;
static int die_counter;
/* The registers of the first oops, printed again as a summary at the end
 * of every oops. */
static struct pt_regs exec_summary_regs;

static bool trace_text_address(unsigned long addr)
{
	if (__kernel_text_address)
		return __kernel_text_address(addr);
	return (addr >= (unsigned long)_stext && addr < (unsigned long)_etext) ||
	       (addr >= (unsigned long)_sinittext && addr < (unsigned long)_einittext);
}

static void printk_stack_address(unsigned long address, int reliable, const char *log_lvl)
{
	touch_nmi_watchdog();
	printk("%s %s%pB\n", log_lvl, reliable ? "" : "? ", (void *)address);
}

/* Reads kernel or user memory that may not be mapped: a fault resumes at
 * the fix-up and the copy reports failure. */
static bool copy_code(u8 *dst, unsigned long src, unsigned int n)
{
	for (unsigned int i = 0; i < n; i++) {
		int faulted = 0;
		u8 val = 0;

		asm volatile("1:	movb (%[src]), %[val]\n"
			     "2:\n"
			     ".pushsection .fixup, \"ax\"\n"
			     "3:	movl $1, %[faulted]\n"
			     "	jmp 2b\n"
			     ".popsection\n"
			     ".pushsection __ex_table, \"a\"\n"
			     ".balign 4\n"
			     ".long 1b - .\n"
			     ".long 3b - .\n"
			     ".long ex_handler_default - .\n"
			     ".popsection\n"
			     : [val] "+q"(val), [faulted] "+r"(faulted)
			     : [src] "r"(src + i));
		if (faulted)
			return false;
		dst[i] = val;
	}
	return true;
}

#define OPCODE_BUFSIZE 64
#define PROLOGUE_SIZE 42
#define EPILOGUE_SIZE 21

extern "C" void show_opcodes(struct pt_regs *regs, const char *loglvl)
{
	u8 opcodes[OPCODE_BUFSIZE];
	unsigned long prologue = regs->ip - PROLOGUE_SIZE;
	bool bad_ip;

	/* For user code, the 64 bytes must lie below the user limit. */
	bad_ip = user_mode(regs) && prologue > TASK_SIZE_MAX - OPCODE_BUFSIZE;

	if (bad_ip || !copy_code(opcodes, prologue, OPCODE_BUFSIZE)) {
		printk("%sCode: Bad RIP value.\n", loglvl);
	} else {
		printk("%sCode: %" __stringify(PROLOGUE_SIZE) "ph <%02x> %" __stringify(
			       EPILOGUE_SIZE) "ph\n",
		       loglvl, opcodes, opcodes[PROLOGUE_SIZE], opcodes + PROLOGUE_SIZE + 1);
	}
}

extern "C" void show_ip(struct pt_regs *regs, const char *loglvl)
{
	printk("%sRIP: %04x:%pS\n", loglvl, (int)regs->cs, (void *)regs->ip);
	show_opcodes(regs, loglvl);
}

extern "C" void show_iret_regs(struct pt_regs *regs)
{
	show_ip(regs, KERN_DEFAULT);
	printk(KERN_DEFAULT "RSP: %04x:%016lx EFLAGS: %08lx", (int)regs->ss, regs->sp, regs->flags);
}

static void show_regs_if_on_stack(struct stack_info *info, struct pt_regs *regs, bool partial)
{
	/* Registers that lie on another stack are printed when that stack
	 * is walked. */
	if (!partial && on_stack(info, regs, sizeof(*regs))) {
		__show_regs(regs, SHOW_REGS_SHORT);
	} else if (partial &&
		   on_stack(info, (char *)regs + offsetof(struct pt_regs, ip),
			    sizeof(*regs) - offsetof(struct pt_regs, ip))) {
		/* Only the hardware frame is valid. */
		show_iret_regs(regs);
		printk(KERN_CONT "\n");
	}
}

extern "C" void show_trace_log_lvl(struct task_struct *task, struct pt_regs *regs,
				   unsigned long *stack, const char *log_lvl)
{
	struct unwind_state state;
	struct stack_info stack_info = {};
	unsigned long visit_mask = 0;
	bool partial = false;

	printk("%sCall Trace:\n", log_lvl);

	unwind_start(&state, task, regs, stack);
	/* Where the dump starts when the caller did not say: the frame's
	 * stack pointer, this function's own for the current task, or where
	 * a switched-out task stopped. */
	if (!stack) {
		if (regs)
			stack = (unsigned long *)regs->sp;
		else if (task == current)
			stack = get_stack_pointer_current();
		else
			stack = (unsigned long *)task->thread.sp;
	}
	regs = unwind_get_entry_regs(&state, &partial);

	/*
	 * One stack after another: the current one, then where its code was
	 * interrupted from (an NMI, then an interrupt, then the task).  Every
	 * kernel-text word is printed; the unwinder's own frames without a
	 * question mark.
	 */
	for (stack = (unsigned long *)ALIGN((unsigned long)stack, sizeof(long)); stack;
	     stack = stack_info.next_sp
			     ? (unsigned long *)ALIGN((unsigned long)stack_info.next_sp, sizeof(long))
			     : nullptr) {
		const char *stack_name;

		if (get_stack_info(stack, task, &stack_info, &visit_mask)) {
			/* The dump may start in a guard page just below a
			 * valid stack. */
			stack = (unsigned long *)ALIGN((unsigned long)stack + 1, 4096UL);
			if (get_stack_info(stack, task, &stack_info, &visit_mask))
				break;
		}

		stack_name = stack_type_name(stack_info.type);
		if (stack_name)
			printk("%s <%s>\n", log_lvl, stack_name);

		if (regs)
			show_regs_if_on_stack(&stack_info, regs, partial);

		for (; stack < stack_info.end; stack++) {
			unsigned long real_addr;
			int reliable = 0;
			unsigned long addr = READ_ONCE(*stack);
			unsigned long *ret_addr_p = unwind_get_return_address_ptr(&state);

			if (!trace_text_address(addr))
				continue;

			/* The ip of the entry registers has been shown. */
			if (regs && stack == &regs->ip)
				goto next;

			if (stack == ret_addr_p)
				reliable = 1;

			/* Function-graph tracer trampolines translate back
			 * to the real return address here once the tracer
			 * exists. */
			real_addr = addr;
			printk_stack_address(real_addr, reliable, log_lvl);

			if (!reliable)
				continue;

next:
			unwind_next_frame(&state);

			regs = unwind_get_entry_regs(&state, &partial);
			if (regs)
				show_regs_if_on_stack(&stack_info, regs, partial);
		}

		if (stack_name)
			printk("%s </%s>\n", log_lvl, stack_name);
	}
}

extern "C" void show_stack(struct task_struct *task, unsigned long *sp)
{
	task = task ?: current;

	/* From the caller's frame, so that this function does not appear. */
	if (!sp && task == current)
		sp = get_stack_pointer_current();

	show_trace_log_lvl(task, nullptr, sp, KERN_DEFAULT);
}

extern "C" void show_stack_regs(struct pt_regs *regs)
{
	show_trace_log_lvl(current, regs, nullptr, KERN_DEFAULT);
}

extern "C" void show_regs(struct pt_regs *regs)
{
	show_regs_print_info(KERN_DEFAULT);

	__show_regs(regs, user_mode(regs) ? SHOW_REGS_USER : SHOW_REGS_ALL);

	if (!user_mode(regs))
		show_trace_log_lvl(current, regs, nullptr, KERN_DEFAULT);
}

extern "C" unsigned long oops_begin(void)
{
	int cpu;
	unsigned long flags;

	oops_enter();

	/* An oops inside an oops on this processor goes on without the
	 * lock; one on another processor waits for it. */
	local_irq_save(flags);
	cpu = raw_smp_processor_id();
	if (!arch_spin_trylock(&die_lock)) {
		if (cpu != die_owner)
			arch_spin_lock(&die_lock);
	}
	die_nest_count++;
	die_owner = cpu;
	if (console_printk[0])
		console_printk[0] = 15;
	bust_spinlocks(1);
	return flags;
}

extern "C" void oops_end(unsigned long flags, struct pt_regs *regs, int signr)
{
	/* A crash kernel takes over here once kexec exists. */

	bust_spinlocks(0);
	die_owner = -1;
	add_taint(TAINT_DIE, LOCKDEP_NOW_UNRELIABLE);
	die_nest_count--;
	if (!die_nest_count)
		arch_spin_unlock(&die_lock);
	local_irq_restore(flags);
	oops_exit();

	/* The registers of the first oops, as a summary. */
	__show_regs(&exec_summary_regs, SHOW_REGS_ALL);

	if (!signr)
		return;
	if (in_interrupt())
		panic("Fatal exception in interrupt");
	if (panic_on_oops)
		panic("Fatal exception");

	rewind_stack_and_make_dead(signr);
}

extern "C" int __die(const char *str, struct pt_regs *regs, long err)
{
	if (!die_counter)
		exec_summary_regs = *regs;

	printk(KERN_DEFAULT "%s: %04lx [#%d]%s%s%s%s%s\n", str, err & 0xffff, ++die_counter,
	       " PREEMPT", " SMP", "", "", boot_cpu_has(X86_FEATURE_PTI) ? " PTI" : " NOPTI");

	show_regs(regs);
	/* The loaded modules are listed here once the module loader
	 * exists.  The trap number the die chain receives is the task's
	 * recorded one once tasks keep it; until then 0. */

	if (notify_die(DIE_OOPS, str, regs, err, 0, SIGSEGV) == NOTIFY_STOP)
		return 1;
	return 0;
}

extern "C" void die(const char *str, struct pt_regs *regs, long err)
{
	unsigned long flags = oops_begin();
	int sig = SIGSEGV;

	if (__die(str, regs, err))
		sig = 0;
	oops_end(flags, regs, sig);
}
