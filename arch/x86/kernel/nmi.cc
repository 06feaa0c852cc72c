/* NMI dispatch.
 *
 * The entry stub guarantees one do_nmi call per NMI even when NMIs nest;
 * do_nmi adds a per-CPU latch so that an NMI arriving while the handler
 * runs causes one more pass.  default_do_nmi offers the NMI to the
 * registered handlers by type: local sources first, then the platform's
 * external reasons (PCI SERR, I/O channel check), finally the "unknown"
 * handlers; it recognises back-to-back NMIs and reports what nobody
 * claimed.
 *
 * NMIs cannot be masked: the handler lists are RCU lists read without a
 * lock; writers serialise on the per-type raw spinlock, and removal waits
 * for a grace period.  All per-CPU state is touched by its own CPU only. */

#include <asm/io.h>
#include <asm/nmi.h>
#include <asm/processor.h>
#include <asm/ptrace.h>
#include <asm/special_insns.h>
#include <tarel/bug.h>
#include <tarel/delay.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/jiffies.h>
#include <tarel/kdebug.h>
#include <tarel/nmi.h>
#include <tarel/panic.h>
#include <tarel/percpu-defs.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/ratelimit.h>
#include <tarel/rcupdate.h>
#include <tarel/sched/clock.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>

struct nmi_desc {
	raw_spinlock_t lock;
	struct list_head head;
};

static struct nmi_desc nmi_desc[NMI_MAX] = {
	{ __RAW_SPIN_LOCK_INITIALIZER(nmi_desc[0].lock), LIST_HEAD_INIT(nmi_desc[0].head) },
	{ __RAW_SPIN_LOCK_INITIALIZER(nmi_desc[1].lock), LIST_HEAD_INIT(nmi_desc[1].head) },
	{ __RAW_SPIN_LOCK_INITIALIZER(nmi_desc[2].lock), LIST_HEAD_INIT(nmi_desc[2].head) },
	{ __RAW_SPIN_LOCK_INITIALIZER(nmi_desc[3].lock), LIST_HEAD_INIT(nmi_desc[3].head) },
};

/* This CPU's pass: NMI_EXECUTING while do_nmi runs, NMI_LATCHED when
 * another NMI arrived meanwhile (one more pass follows). */
enum nmi_states {
	NMI_NOT_RUNNING = 0,
	NMI_EXECUTING,
	NMI_LATCHED,
};

DEFINE_PER_CPU(struct nmi_stats, nmi_stats);
static DEFINE_PER_CPU(enum nmi_states, nmi_state);
static DEFINE_PER_CPU(unsigned long, nmi_cr2);
static DEFINE_PER_CPU(int, update_debug_stack);
static DEFINE_PER_CPU(unsigned long, last_nmi_rip);
static DEFINE_PER_CPU(bool, swallow_nmi);

/* NMIs are counted but not dispatched while non-zero (boot-time code
 * patching). */
static int ignore_nmis;

/* Serialises reads of the platform's NMI reason: one CPU handles an
 * external NMI. */
static DEFINE_RAW_SPINLOCK(nmi_reason_lock);

extern "C" {
int unknown_nmi_panic;
int panic_on_unrecovered_nmi;
int panic_on_io_nmi;
/* A handler that runs longer is reported (1 ms). */
u64 nmi_longest_ns = 1 * 1000 * 1000;
}

/* The platform's NMI reason byte (the PC's system control port B):
 * bit 7 PCI SERR, bit 6 I/O channel check; writing bit 2 clears the SERR
 * latch, bit 3 clears and disables the I/O check line. */
#define NMI_REASON_PORT 0x61
#define NMI_REASON_SERR 0x80
#define NMI_REASON_IOCHK 0x40
#define NMI_REASON_MASK (NMI_REASON_SERR | NMI_REASON_IOCHK)
#define NMI_REASON_CLEAR_SERR 0x04
#define NMI_REASON_CLEAR_IOCHK 0x08
#define NMI_REASON_CLEAR_MASK 0x0f

static inline void write_cr2(unsigned long val)
{
	__asm__ __volatile__("mov %0, %%cr2" : : "r"(val) : "memory");
}

static unsigned char get_nmi_reason(void)
{
	return inb(NMI_REASON_PORT);
}

static int __init setup_unknown_nmi_panic(char *str)
{
	unknown_nmi_panic = 1;
	return 1;
}
__setup("unknown_nmi_panic", setup_unknown_nmi_panic);

/* RCU list operations on the handler lists: a reader sees a complete
 * action or none, and a removed action keeps its forward link for
 * readers still on it. */
static void nmi_list_add_rcu(struct list_head *entry, struct list_head *prev,
			     struct list_head *next)
{
	entry->next = next;
	entry->prev = prev;
	rcu_assign_pointer(prev->next, entry);
	next->prev = entry;
}

static void nmi_list_del_rcu(struct list_head *entry)
{
	entry->next->prev = entry->prev;
	WRITE_ONCE(entry->prev->next, entry->next);
	entry->prev = LIST_POISON2;
}

static void nmi_check_duration(struct nmiaction *a, u64 duration)
{
	static DEFINE_RATELIMIT_STATE(nmi_ratelimit, 5 * HZ, 10);

	if (duration < nmi_longest_ns || duration < a->max_duration)
		return;

	a->max_duration = duration;
	if (!__ratelimit(&nmi_ratelimit))
		return;

	u64 whole_msecs = duration / (1000 * 1000);
	int remainder_ns = (int)(duration % (1000 * 1000));
	int decimal_msecs = remainder_ns / 1000;

	pr_info("INFO: NMI handler (%ps) took too long to run: %lld.%03d msecs\n",
		(void *)a->handler, (long long)whole_msecs, decimal_msecs);
}

extern "C" int nmi_handle(unsigned int type, struct pt_regs *regs)
{
	struct nmi_desc *desc = &nmi_desc[type];
	int handled = 0;

	rcu_read_lock();
	for (struct list_head *pos = rcu_dereference(desc->head.next); pos != &desc->head;
	     pos = rcu_dereference(pos->next)) {
		struct nmiaction *a = container_of(pos, struct nmiaction, list);
		u64 delta = sched_clock();
		int thishandled = a->handler(type, regs);

		handled += thishandled;
		delta = sched_clock() - delta;
		nmi_check_duration(a, delta);
	}
	rcu_read_unlock();

	return handled;
}

extern "C" int __register_nmi_handler(unsigned int type, struct nmiaction *action)
{
	struct nmi_desc *desc = &nmi_desc[type];
	unsigned long flags;

	if (!action->handler)
		return -EINVAL;

	raw_spin_lock_irqsave(&desc->lock, flags);

	/* An external reason has one owner: a second handler is a mistake,
	 * but it still runs. */
	WARN_ON_ONCE(type == NMI_SERR && !list_empty(&desc->head));
	WARN_ON_ONCE(type == NMI_IO_CHECK && !list_empty(&desc->head));

	if (action->flags & NMI_ACTION_AT_HEAD)
		nmi_list_add_rcu(&action->list, &desc->head, desc->head.next);
	else
		nmi_list_add_rcu(&action->list, desc->head.prev, &desc->head);

	raw_spin_unlock_irqrestore(&desc->lock, flags);
	return 0;
}
EXPORT_SYMBOL(__register_nmi_handler);

extern "C" void unregister_nmi_handler(unsigned int type, const char *name)
{
	struct nmi_desc *desc = &nmi_desc[type];
	struct nmiaction *n;
	unsigned long flags;

	raw_spin_lock_irqsave(&desc->lock, flags);

	list_for_each_entry(n, &desc->head, list) {
		if (!strcmp(n->name, name)) {
			WARN(in_nmi(), "Trying to free NMI (%s) from NMI context!\n", n->name);
			nmi_list_del_rcu(&n->list);
			break;
		}
	}

	raw_spin_unlock_irqrestore(&desc->lock, flags);
	/* No NMI may still be running the handler when this returns. */
	synchronize_rcu();
}
EXPORT_SYMBOL_GPL(unregister_nmi_handler);

static void pci_serr_error(unsigned char reason, struct pt_regs *regs)
{
	if (nmi_handle(NMI_SERR, regs))
		return;

	pr_emerg("NMI: PCI system error (SERR) for reason %02x on CPU %d.\n", reason,
		 smp_processor_id());

	if (panic_on_unrecovered_nmi)
		nmi_panic(regs, "NMI: Not continuing");

	pr_emerg("Dazed and confused, but trying to continue\n");

	/* Clear and disable the PCI SERR error line. */
	reason = (reason & NMI_REASON_CLEAR_MASK) | NMI_REASON_CLEAR_SERR;
	outb(reason, NMI_REASON_PORT);
}

static void io_check_error(unsigned char reason, struct pt_regs *regs)
{
	if (nmi_handle(NMI_IO_CHECK, regs))
		return;

	pr_emerg("NMI: IOCK error (debug interrupt?) for reason %02x on CPU %d.\n", reason,
		 smp_processor_id());
	show_regs(regs);

	if (panic_on_io_nmi)
		nmi_panic(regs, "NMI IOCK error: Not continuing");

	/* Hold the I/O check line cleared and disabled for about two
	 * seconds, then re-enable it. */
	reason = (reason & NMI_REASON_CLEAR_MASK) | NMI_REASON_CLEAR_IOCHK;
	outb(reason, NMI_REASON_PORT);

	int i = 20000;
	while (--i) {
		touch_nmi_watchdog();
		udelay(100);
	}

	reason &= ~NMI_REASON_CLEAR_IOCHK;
	outb(reason, NMI_REASON_PORT);
}

static void unknown_nmi_error(unsigned char reason, struct pt_regs *regs)
{
	int handled = nmi_handle(NMI_UNKNOWN, regs);

	if (handled) {
		this_cpu_add(nmi_stats.unknown, handled);
		return;
	}

	this_cpu_add(nmi_stats.unknown, 1);

	pr_emerg("Uhhuh. NMI received for unknown reason %02x on CPU %d.\n", reason,
		 smp_processor_id());
	pr_emerg("Do you have a strange power saving mode enabled?\n");
	if (unknown_nmi_panic || panic_on_unrecovered_nmi)
		nmi_panic(regs, "NMI: Not continuing");

	pr_emerg("Dazed and confused, but trying to continue\n");
}

static void default_do_nmi(struct pt_regs *regs)
{
	unsigned char reason = 0;
	int handled;
	bool b2b = false;

	/*
	 * Back-to-back NMIs: one NMI can cover several events, in which
	 * case the NMI of the next event finds nothing to do.  A second NMI
	 * at the same ip right after one that handled several events is
	 * taken for such a leftover and swallowed.
	 */
	if (regs->ip == this_cpu_read(last_nmi_rip))
		b2b = true;
	else
		this_cpu_write(swallow_nmi, false);
	this_cpu_write(last_nmi_rip, regs->ip);

	handled = nmi_handle(NMI_LOCAL, regs);
	this_cpu_add(nmi_stats.normal, handled);
	if (handled) {
		if (handled > 1)
			this_cpu_write(swallow_nmi, true);
		return;
	}

	/*
	 * The reason port is read by one CPU only, and only by trylock:
	 * blindly spinning in NMI context could deadlock against a CPU
	 * stopped while holding it.  A CPU being stopped for a crash dump
	 * parks itself here once that exists.
	 */
	while (!raw_spin_trylock(&nmi_reason_lock))
		cpu_relax();

	reason = get_nmi_reason();

	if (reason & NMI_REASON_MASK) {
		if (reason & NMI_REASON_SERR)
			pci_serr_error(reason, regs);
		else if (reason & NMI_REASON_IOCHK)
			io_check_error(reason, regs);

		this_cpu_add(nmi_stats.external, 1);
		raw_spin_unlock(&nmi_reason_lock);
		return;
	}
	raw_spin_unlock(&nmi_reason_lock);

	if (b2b && this_cpu_read(swallow_nmi))
		this_cpu_add(nmi_stats.swallow, 1);
	else
		unknown_nmi_error(reason, regs);
}

extern "C" void do_nmi(struct pt_regs *regs, long error_code)
{
	/* An NMI during this CPU's pass: latch it, the pass repeats. */
	if (this_cpu_read(nmi_state) != NMI_NOT_RUNNING) {
		this_cpu_write(nmi_state, NMI_LATCHED);
		return;
	}
	this_cpu_write(nmi_state, NMI_EXECUTING);
	/* A page fault in an NMI handler must not change the CR2 that an
	 * interrupted page-fault handler is about to read. */
	this_cpu_write(nmi_cr2, read_cr2());

nmi_restart:
	/*
	 * On top of a debug handler: a breakpoint in NMI code must not
	 * reuse the debug stack, so switch to the IDT whose debug gate has
	 * no IST until this NMI is done.
	 */
	if (is_debug_stack(regs->sp)) {
		debug_stack_set_zero();
		this_cpu_write(update_debug_stack, 1);
	}

	/* NMI context: the printk side buffer, the NMI and hard-interrupt
	 * units of the preemption count, RCU watching the CPU even if it
	 * was idle.  The per-CPU NMI count joins with the interrupt
	 * statistics. */
	printk_nmi_enter();
	BUG_ON(in_nmi());
	preempt_count_add(NMI_OFFSET + HARDIRQ_OFFSET);
	rcu_nmi_enter();

	if (!ignore_nmis)
		default_do_nmi(regs);

	rcu_nmi_exit();
	BUG_ON(!in_nmi());
	preempt_count_sub(NMI_OFFSET + HARDIRQ_OFFSET);
	printk_nmi_exit();

	if (this_cpu_read(update_debug_stack)) {
		debug_stack_reset();
		this_cpu_write(update_debug_stack, 0);
	}

	if (read_cr2() != this_cpu_read(nmi_cr2))
		write_cr2(this_cpu_read(nmi_cr2));

	this_cpu_dec(nmi_state);
	if (this_cpu_read(nmi_state))
		goto nmi_restart;
}

extern "C" {

void stop_nmi(void)
{
	ignore_nmis++;
}

void restart_nmi(void)
{
	ignore_nmis--;
}

/* The next NMI is not a back-to-back one (called on entering idle). */
void local_touch_nmi(void)
{
	this_cpu_write(last_nmi_rip, 0);
}
EXPORT_SYMBOL_GPL(local_touch_nmi);

} /* extern "C" */
