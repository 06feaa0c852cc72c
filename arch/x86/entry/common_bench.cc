/* System-call dispatch and exit work, entered from a kernel thread: the C
 * half of a call (the dispatcher, the table, the entry function that
 * unpacks the frame, the exit work) without the entry instruction and its
 * stub, which wait for user programs.  The call is
 * sched_get_priority_max(SCHED_FIFO), whose body is a few instructions, so
 * the figure is the path around it. */
#include <asm/ptrace.h>
#include <tarel/irqflags.h>
#include <tarel/kbench.h>
#include <tarel/sched.h>

#include "common.h"

namespace {

/* The numbers programs call, in the 64-bit and the 32-bit table. */
constexpr unsigned long NR64_sched_get_priority_max = 146;
constexpr unsigned long NR32_sched_get_priority_max = 159;

struct pt_regs bench_regs;

int regs_setup(struct kbench *b)
{
	bench_regs = {};
	bench_regs.orig_ax = b->arg;
	/* The policy in the first argument register of each ABI. */
	bench_regs.di = SCHED_FIFO;
	bench_regs.bx = SCHED_FIFO;
	return 0;
}

/* The entry stubs call the dispatchers with interrupts off, and the exit
 * work returns with them off. */
void syscall_64(struct kbench *b)
{
	local_irq_disable();
	do_syscall_64(b->arg, &bench_regs);
	local_irq_enable();
}

void syscall_int80(struct kbench *b)
{
	local_irq_disable();
	do_int80_syscall_32(&bench_regs);
	local_irq_enable();
}

} // namespace

KBENCH(syscall_64_in_kernel_dispatch_and_exit, .op = syscall_64, .arg = NR64_sched_get_priority_max,
       .iters = 10000, .setup = regs_setup);
KBENCH(syscall_int80_in_kernel_dispatch_and_exit, .op = syscall_int80,
       .arg = NR32_sched_get_priority_max, .iters = 10000, .setup = regs_setup);
