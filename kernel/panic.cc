/* The kernel's last line of defence: taint flags, panic, the oops hooks
 * and the WARN report.
 *
 * The taint part is plain data and also runs in host test programs; the
 * rest needs the machine and is built into the image only (host tests
 * bring their own panic and __warn_printk, which record instead of
 * stopping). */
#include <asm/smp.h>
#include <tarel/bug.h>
#include <tarel/debug_locks.h>
#include <tarel/kernel.h>
#include <tarel/panic.h>
#include <tarel/printk.h>
#include <tarel/string.h>


/* ------------------------------------------------------------------ */
/* Taint flags                                                          */
/* ------------------------------------------------------------------ */

extern "C" {

unsigned long tainted_mask;

/* Rows in bit order; a row's position is its bit number. */
const struct taint_flag taint_flags[TAINT_FLAGS_COUNT] = {
	{ 0, 0, false },	/* bit 0: no flag */
	{ 'F', ' ', true },	/* TAINT_FORCED_MODULE */
	{ 'S', ' ', false },	/* TAINT_CPU_OUT_OF_SPEC */
	{ 'R', ' ', false },	/* TAINT_FORCED_RMMOD */
	{ 'M', ' ', false },	/* TAINT_MACHINE_CHECK */
	{ 'B', ' ', false },	/* TAINT_BAD_PAGE */
	{ 'U', ' ', false },	/* TAINT_USER */
	{ 'D', ' ', false },	/* TAINT_DIE */
	{ 'A', ' ', false },	/* TAINT_OVERRIDDEN_ACPI_TABLE */
	{ 'W', ' ', false },	/* TAINT_WARN */
	{ 'C', ' ', true },	/* TAINT_CRAP */
	{ 'I', ' ', false },	/* TAINT_FIRMWARE_WORKAROUND */
	{ 'O', ' ', true },	/* TAINT_OOT_MODULE */
	{ 'E', ' ', true },	/* TAINT_UNSIGNED_MODULE */
	{ 'L', ' ', false },	/* TAINT_SOFTLOCKUP */
	{ 'K', ' ', true },	/* TAINT_LIVEPATCH */
	{ 'X', ' ', true },	/* TAINT_AUX */
	{ 'T', ' ', true },	/* TAINT_RANDSTRUCT */
};
static_assert(TAINT_RANDSTRUCT == TAINT_FLAGS_COUNT - 1, "one row per flag");

void add_taint(unsigned int flag, enum lockdep_ok lockdep_ok)
{
	/* Bits are only ever set; an out-of-range flag records nothing. */
	if (flag >= sizeof(tainted_mask) * 8)
		return;
	if (lockdep_ok == LOCKDEP_NOW_UNRELIABLE && debug_locks_off())
		pr_warn("Disabling lock debugging due to kernel taint\n");
	__atomic_fetch_or(&tainted_mask, 1UL << flag, __ATOMIC_RELAXED);
}

int test_taint(unsigned int flag)
{
	if (flag >= sizeof(tainted_mask) * 8)
		return 0;
	return (READ_ONCE(tainted_mask) >> flag) & 1;
}

unsigned long get_taint(void)
{
	return READ_ONCE(tainted_mask);
}

/* For the single reporting processor of an oops, warning or dump: the
 * buffer is shared by all callers. */
const char *print_tainted(void)
{
	static char buf[sizeof("Tainted: ") + TAINT_FLAGS_COUNT];
	unsigned long mask = READ_ONCE(tainted_mask);

	if (!mask) {
		strscpy(buf, "Not tainted", sizeof(buf));
		return buf;
	}

	char *s = buf + strscpy(buf, "Tainted: ", sizeof(buf));
	for (unsigned int i = 0; i < TAINT_FLAGS_COUNT; i++) {
		const struct taint_flag *t = &taint_flags[i];
		if (!t->c_true)
			continue;
		*s++ = (mask >> i) & 1 ? t->c_true : t->c_false;
	}
	*s = 0;
	return buf;
}

}

/* ------------------------------------------------------------------ */
/* Panic, oops hooks and warnings (image only)                          */
/* ------------------------------------------------------------------ */

#ifndef TAREL_HOSTED
#include <asm/kdebug.h>
#include <asm/ptrace.h>
#include <asm/sections.h>
#include <tarel/errno.h>
#include <tarel/console.h>
#include <tarel/delay.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/kmsg_dump.h>
#include <tarel/moduleparam.h>
#include <tarel/nmi.h>
#include <tarel/notifier.h>
#include <tarel/preempt.h>
#include <tarel/ratelimit.h>
#include <tarel/reboot.h>
#include <tarel/sched.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/sprintf.h>
#include <tarel/stdarg.h>
#include <tarel/string.h>

#define PANIC_TIMER_STEP 100	/* ms between watchdog touches */
#define PANIC_BLINK_STEP 200	/* ms between blinks */

extern "C" {
void dump_stack(void);
void bust_spinlocks(int yes);
void nmi_panic_self_stop(struct pt_regs *regs);

int panic_timeout;
int panic_on_oops;
int panic_on_warn;
unsigned int warn_limit;
int pause_on_oops;
bool crash_kexec_post_notifiers;
atomic_t panic_cpu = ATOMIC_INIT(PANIC_CPU_INVALID);
/* Called on panic with action 0 and the message. */
ATOMIC_NOTIFIER_HEAD(panic_notifier_list);
long (*panic_blink)(int state);
u64 oops_id;
}

static atomic_t warn_count = ATOMIC_INIT(0);

static int pause_on_oops_flag;
static int spin_counter;
/* Oops hooks run in any context, traps with interrupts off and NMIs
 * included, so this lock spins with interrupts saved; it is dropped around
 * every wait. */
static DEFINE_RAW_SPINLOCK(pause_on_oops_lock);

core_param(panic, panic_timeout, int, 0644);
core_param(panic_on_warn, panic_on_warn, int, 0644);
core_param(pause_on_oops, pause_on_oops, int, 0644);
core_param(crash_kexec_post_notifiers, crash_kexec_post_notifiers, bool, 0644);

static int __init oops_setup(char *s)
{
	if (!s)
		return -EINVAL;
	if (!strcmp(s, "panic"))
		panic_on_oops = 1;
	return 0;
}
early_param("oops", oops_setup);

static long no_blink(int state)
{
	return 0;
}

static void console_make_verbose(void)
{
	if (console_printk[0])
		console_printk[0] = 15;
}

extern "C" __noreturn void panic_smp_self_stop(void)
{
	for (;;)
		cpu_relax();
}

/* One blink step of the panic wait: flips the indicator when its time has
 * come and returns the milliseconds the indicator spent. */
static long panic_blink_step(long i, long *i_next, int *state)
{
	if (i < *i_next)
		return 0;
	*state ^= 1;
	long spent = panic_blink(*state);
	*i_next = i + spent + PANIC_BLINK_STEP;
	return spent;
}

static void panic_wait_100ms(void)
{
	for (int ms = 0; ms < PANIC_TIMER_STEP; ms++)
		mdelay(1);
}

extern "C" void panic(const char *fmt, ...)
{
	static char buf[1024];
	va_list args;
	long i, i_next = 0;
	int state = 0;
	int old_cpu, this_cpu;
	bool post_notifiers = crash_kexec_post_notifiers;

	/* A WARN on the way down must not panic again. */
	if (panic_on_warn)
		panic_on_warn = 0;

	local_irq_disable();
	preempt_disable();

	/* Only one processor runs the sequence; the others stop here.  The
	 * owner may already be this processor when nmi_panic claimed it. */
	this_cpu = raw_smp_processor_id();
	old_cpu = atomic_cmpxchg(&panic_cpu, PANIC_CPU_INVALID, this_cpu);
	if (old_cpu != PANIC_CPU_INVALID && old_cpu != this_cpu)
		panic_smp_self_stop();

	console_make_verbose();
	bust_spinlocks(1);
	va_start(args, fmt);
	vscnprintf(buf, sizeof(buf), fmt, args);
	va_end(args);
	pr_emerg("Kernel panic - not syncing: %s\n", buf);

	/* A panic inside an oops has had its trace printed already. */
	if (!test_taint(TAINT_DIE) && oops_in_progress <= 1)
		dump_stack();

	/* No crash kernel can be loaded yet: the other processors are just
	 * stopped, before the notifiers run. */
	if (!post_notifiers) {
		printk_safe_flush_on_panic();
		smp_send_stop();
	}

	atomic_notifier_call_chain(&panic_notifier_list, 0, buf);

	printk_safe_flush_on_panic();
	kmsg_dump(KMSG_DUMP_PANIC);

	console_unblank();
	debug_locks_off();
	console_flush_on_panic();

	if (!panic_blink)
		panic_blink = no_blink;

	if (panic_timeout > 0) {
		pr_emerg("Rebooting in %d seconds..\n", panic_timeout);
		/* Output happens only when the console lock is released, and
		 * nobody else will release it any more. */
		console_flush_on_panic();
		for (i = 0; i < panic_timeout * 1000L; i += PANIC_TIMER_STEP) {
			touch_nmi_watchdog();
			i += panic_blink_step(i, &i_next, &state);
			panic_wait_100ms();
		}
	}
	if (panic_timeout != 0)
		emergency_restart();

	pr_emerg("---[ end Kernel panic - not syncing: %s ]---\n", buf);
	console_flush_on_panic();
	local_irq_enable();
	for (i = 0;; i += PANIC_TIMER_STEP) {
		touch_softlockup_watchdog();
		i += panic_blink_step(i, &i_next, &state);
		panic_wait_100ms();
	}
}

extern "C" void nmi_panic(struct pt_regs *regs, const char *msg)
{
	int this_cpu = raw_smp_processor_id();
	int old_cpu = atomic_cmpxchg(&panic_cpu, PANIC_CPU_INVALID, this_cpu);

	if (old_cpu == PANIC_CPU_INVALID)
		panic("%s", msg);
	else if (old_cpu != this_cpu)
		nmi_panic_self_stop(regs);
}

/* Spins about one millisecond with the lockup detectors told. */
static void pause_one_ms(void)
{
	touch_nmi_watchdog();
	mdelay(1);
}

/* With pause_on_oops set, one processor at a time may print its oops: the
 * first takes the right to print; the next one counts the pause down,
 * after which the right is free again; others wait for the count. */
static void do_oops_enter_exit(void)
{
	unsigned long flags;

	if (!pause_on_oops)
		return;

	raw_spin_lock_irqsave(&pause_on_oops_lock, flags);
	if (pause_on_oops_flag == 0) {
		pause_on_oops_flag = 1;
	} else if (!spin_counter) {
		spin_counter = pause_on_oops;
		do {
			raw_spin_unlock(&pause_on_oops_lock);
			for (int ms = 0; ms < 1000; ms++)
				pause_one_ms();
			raw_spin_lock(&pause_on_oops_lock);
		} while (--spin_counter);
		pause_on_oops_flag = 0;
	} else {
		while (spin_counter) {
			raw_spin_unlock(&pause_on_oops_lock);
			pause_one_ms();
			raw_spin_lock(&pause_on_oops_lock);
		}
	}
	raw_spin_unlock_irqrestore(&pause_on_oops_lock, flags);
}

extern "C" int oops_may_print(void)
{
	return pause_on_oops_flag == 0;
}

extern "C" void oops_enter(void)
{
	/* Tracing stops here once the tracer exists. */
	debug_locks_off();
	do_oops_enter_exit();
}

extern "C" void print_oops_end_marker(void)
{
	oops_id++;
	pr_warn("---[ end trace %016llx ]---\n", (unsigned long long)oops_id);
}

extern "C" void oops_exit(void)
{
	do_oops_enter_exit();
	print_oops_end_marker();
	kmsg_dump(KMSG_DUMP_OOPS);
}

static int __init init_oops_id(void)
{
	oops_id++;
	return 0;
}
late_initcall(init_oops_id);

extern "C" void check_panic_on_warn(const char *origin)
{
	unsigned int limit;

	if (panic_on_warn)
		panic("%s: panic_on_warn set ...\n", origin);

	limit = READ_ONCE(warn_limit);
	if ((unsigned int)atomic_inc_return(&warn_count) >= limit && limit)
		panic("%s: system warned too often (kernel.warn_limit is %d)", origin, limit);
}

extern "C" void __warn(const char *file, int line, void *caller, unsigned int taint,
		       struct pt_regs *regs, struct warn_args *args)
{
	if (args)
		pr_warn(CUT_HERE);

	if (file)
		pr_warn("WARNING: CPU: %d PID: %d at %s:%d %pS\n", raw_smp_processor_id(),
			current->pid, file, line, caller);
	else
		pr_warn("WARNING: CPU: %d PID: %d at %pS\n", raw_smp_processor_id(), current->pid,
			caller);

	if (args)
		vprintk(args->fmt, args->args);

	check_panic_on_warn("kernel");

	if (regs)
		show_regs(regs);
	else
		dump_stack();

	print_oops_end_marker();

	/* A warning leaves lock debugging on. */
	add_taint(taint, LOCKDEP_STILL_OK);
}

extern "C" void __warn_printk(const char *fmt, ...)
{
	va_list args;

	pr_warn(CUT_HERE);
	va_start(args, fmt);
	vprintk(fmt, args);
	va_end(args);
}

extern "C" void clear_warn_once_set(void)
{
	generic_bug_clear_once();
	memset(__start_once, 0, __end_once - __start_once);
}

extern "C" void refcount_error_report(struct pt_regs *regs, const char *err)
{
	static DEFINE_RATELIMIT_STATE(refcount_ratelimit, 5 * HZ, 10);

	if (!__ratelimit(&refcount_ratelimit))
		return;
	/* Every task runs as root until credentials exist. */
	WARN(1, "refcount_t %s at %pB in %s[%d], uid/euid: %u/%u\n", err, (void *)regs->ip,
	     current->comm, current->pid, 0U, 0U);
}

extern "C" __visible __noreturn void __stack_chk_fail(void)
{
	panic("stack-protector: Kernel stack is corrupted in: %pB\n",
	      __builtin_return_address(0));
}

#endif /* !TAREL_HOSTED */
