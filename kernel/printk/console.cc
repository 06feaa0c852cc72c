/* Consoles: the registry of drivers that show kernel messages, the choice
 * of consoles from the command line, and printing the log on them under
 * the console lock.
 *
 * The console lock (console_sem) serialises all console output and every
 * change of the console list and flags; it may sleep.  Whoever releases it
 * first prints every pending record, so a record stored while somebody
 * else held the lock is printed by that holder. */
#define MODULE_PARAM_PREFIX "printk."

#include <asm/sections.h>
#include <tarel/cpu.h>
#include <tarel/cpuhotplug.h>
#include <tarel/cpumask.h>
#include <tarel/bug.h>
#include <tarel/init.h>
#include <tarel/moduleparam.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>
#include <tarel/semaphore.h>
#include <tarel/smp.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

#include "braille.h"
#include "internal.h"

/* console_msg_format */
#define MSG_FORMAT_DEFAULT 0
#define MSG_FORMAT_SYSLOG 1

extern "C" {

struct console *console_drivers;
static DEFINE_SEMAPHORE(console_sem);

/* 1 while a holder of console_sem owns the consoles. */
static int console_locked;
int console_suspended;
bool console_suspend_enabled = true;
struct console *exclusive_console;
int nr_ext_console_drivers;
int keep_bootcon;
int console_msg_format = MSG_FORMAT_DEFAULT;

struct console_cmdline console_cmdline[MAX_CMDLINECONSOLES];
int preferred_console = -1;
int console_set_on_cmdline;
/* A console has been chosen as the system console. */
static bool has_preferred;

} /* extern "C" */

module_param_named(console_suspend, console_suspend_enabled, bool, 0644);

extern "C" {

/* ---- The console lock ------------------------------------------------ */

/* The semaphore's own operations run in printk-safe context with
 * interrupts off, so that a message printed from inside them cannot
 * recurse into the semaphore. */
static int __down_trylock_console_sem(void)
{
	unsigned long flags;
	int lock_failed;

	printk_safe_enter_irqsave(flags);
	lock_failed = down_trylock(&console_sem);
	printk_safe_exit_irqrestore(flags);
	return lock_failed;
}

static void __up_console_sem(void)
{
	unsigned long flags;

	printk_safe_enter_irqsave(flags);
	up(&console_sem);
	printk_safe_exit_irqrestore(flags);
}

/* May sleep. */
void console_lock(void)
{
	down(&console_sem);
	if (console_suspended)
		return;
	console_locked = 1;
}

int console_trylock(void)
{
	if (__down_trylock_console_sem())
		return 0;
	if (console_suspended) {
		__up_console_sem();
		return 0;
	}
	console_locked = 1;
	return 1;
}

int is_console_locked(void)
{
	return console_locked;
}

/* Drivers holding the console lock for long would reschedule here; in
 * this configuration the holder is preemptible anyway. */
void console_conditional_schedule(void)
{
}

/* Whether an enabled console may print on a processor not yet online. */
static bool have_callable_console(void)
{
	struct console *con;

	for_each_console(con)
		if ((con->flags & CON_ENABLED) && (con->flags & CON_ANYTIME))
			return true;
	return false;
}

static bool can_use_console(void)
{
	return cpu_online(raw_smp_processor_id()) || have_callable_console();
}

/* Hands one rendered record to every console that should show it.  In
 * hard-interrupt or NMI context the record is consumed unseen: drivers may
 * sleep in this configuration. */
static void call_console_drivers(const char *ext_text, size_t ext_len, const char *text,
				 size_t len)
{
	struct console *con;

	if (!console_drivers)
		return;
	if (in_irq() || in_nmi())
		return;

	migrate_disable();
	for_each_console(con) {
		if (exclusive_console && con != exclusive_console)
			continue;
		if (!(con->flags & CON_ENABLED))
			continue;
		if (!con->write)
			continue;
		if (!cpu_online(smp_processor_id()) && !(con->flags & CON_ANYTIME))
			continue;
		if (con->flags & CON_EXTENDED)
			con->write(con, ext_text, ext_len);
		else
			con->write(con, text, len);
	}
	migrate_enable();
}

/* Prints every pending record on the consoles, then releases the console
 * lock.  Records that arrive meanwhile are printed too, by this caller or
 * by whoever takes the lock next. */
void console_unlock(void)
{
	static char ext_text[CONSOLE_EXT_LOG_MAX];
	static char text[LOG_LINE_MAX + PREFIX_MAX];
	unsigned long flags;
	bool retry;

	if (console_suspended) {
		__up_console_sem();
		return;
	}

again:
	/* A processor that is not online may lack the per-CPU resources a
	 * driver needs; only consoles marked CON_ANYTIME may print there. */
	if (!can_use_console()) {
		console_locked = 0;
		__up_console_sem();
		return;
	}

	for (;;) {
		struct printk_log *msg;
		size_t ext_len = 0;
		size_t len;

		printk_safe_enter_irqsave(flags);
		raw_spin_lock(&logbuf_lock);
		if (console_seq < log_first_seq) {
			len = sprintf(text, "** %llu printk messages dropped **\n",
				      (unsigned long long)(log_first_seq - console_seq));

			/* Messages are gone, move to the first one still there. */
			console_seq = log_first_seq;
			console_idx = log_first_idx;
		} else {
			len = 0;
		}
skip:
		if (console_seq == log_next_seq)
			break;

		msg = log_from_idx(console_idx);
		if (suppress_message_printing(msg->level)) {
			/* Skip the record, but keep the dropped line, if any,
			 * for the next one that is printed. */
			console_idx = log_next(console_idx);
			console_seq++;
			goto skip;
		}

		/* The replay for a new console ends where the others stood. */
		if (exclusive_console && console_seq >= exclusive_console_stop_seq)
			exclusive_console = nullptr;

		len += msg_print_text(msg, console_msg_format & MSG_FORMAT_SYSLOG, text + len,
				      sizeof(text) - len);
		if (nr_ext_console_drivers) {
			ext_len = msg_print_ext_header(ext_text, sizeof(ext_text), msg, console_seq);
			ext_len += msg_print_ext_body(ext_text + ext_len, sizeof(ext_text) - ext_len,
						      log_dict(msg), msg->dict_len, log_text(msg),
						      msg->text_len);
		}
		console_idx = log_next(console_idx);
		console_seq++;
		raw_spin_unlock(&logbuf_lock);
		printk_safe_exit_irqrestore(flags);

		call_console_drivers(ext_text, ext_len, text, len);
	}

	console_locked = 0;

	/* Interrupts stay off from here until the check below. */
	raw_spin_unlock(&logbuf_lock);

	__up_console_sem();

	/* A record stored after the last check but before the release above
	 * found the lock taken and left the printing to this caller. */
	raw_spin_lock(&logbuf_lock);
	retry = console_seq != log_next_seq;
	raw_spin_unlock(&logbuf_lock);
	printk_safe_exit_irqrestore(flags);

	if (retry && console_trylock())
		goto again;
}

void console_unblank(void)
{
	struct console *c;

	/* Drivers may sleep; an interrupt cannot wait for them. */
	if (in_irq() || in_nmi())
		return;

	if (oops_in_progress) {
		if (__down_trylock_console_sem() != 0)
			return;
	} else {
		down(&console_sem);
	}

	console_locked = 1;
	for_each_console(c)
		if ((c->flags & CON_ENABLED) && c->unblank)
			c->unblank();
	console_unlock();
}

/* Prints the pending records even when another processor holds the lock
 * and will never release it. */
void console_flush_on_panic(void)
{
	/* The result does not matter: the lock may be held by a processor
	 * that was stopped. */
	(void)console_trylock();
	console_unlock();
}

struct tty_driver *console_device(int *index)
{
	struct console *c;
	struct tty_driver *driver = nullptr;

	console_lock();
	for_each_console(c) {
		if (!c->device)
			continue;
		driver = c->device(c, index);
		if (driver)
			break;
	}
	console_unlock();
	return driver;
}

void console_stop(struct console *console)
{
	console_lock();
	console->flags &= ~CON_ENABLED;
	console_unlock();
}

void console_start(struct console *console)
{
	console_lock();
	console->flags |= CON_ENABLED;
	console_unlock();
}

void suspend_console(void)
{
	if (!console_suspend_enabled)
		return;
	pr_info("Suspending console(s) (use no_console_suspend to debug)\n");
	console_lock();
	console_suspended = 1;
	__up_console_sem();
}

void resume_console(void)
{
	if (!console_suspend_enabled)
		return;
	down(&console_sem);
	console_suspended = 0;
	console_unlock();
}

} /* extern "C" */

extern "C" {

/* ---- Command-line choices -------------------------------------------- */

int __add_preferred_console(char *name, int idx, char *options, char *brl_options)
{
	struct console_cmdline *c;
	int i;

	/* A repeated choice only becomes the preferred one again. */
	for (i = 0, c = console_cmdline; i < MAX_CMDLINECONSOLES && c->name[0]; i++, c++) {
		if (strcmp(c->name, name) == 0 && c->index == idx) {
			if (!brl_options)
				preferred_console = i;
			return 0;
		}
	}
	if (i == MAX_CMDLINECONSOLES)
		return -E2BIG;
	if (!brl_options)
		preferred_console = i;
	strlcpy(c->name, name, sizeof(c->name));
	c->options = options;
	c->brl_options = brl_options;
	c->index = idx;
	return 0;
}

int add_preferred_console(char *name, int idx, char *options)
{
	return __add_preferred_console(name, idx, options, nullptr);
}

/* "console=<name><index>[,<options>]", e.g. ttyS0,115200n8; a value that
 * starts with a digit names a serial port ("1,9600" is ttyS1 at 9600). */
int __init console_setup(char *str)
{
	char buf[sizeof(console_cmdline[0].name) + 4]; /* 4 for "ttyS" */
	char *s, *options, *brl_options = nullptr;
	int idx;

	/* No value, or "null": the null console, which prints nowhere. */
	if (str[0] == 0 || strcmp(str, "null") == 0) {
		__add_preferred_console((char *)"ttynull", 0, nullptr, nullptr);
		return 1;
	}

	if (_braille_console_setup(&str, &brl_options))
		return 1;

	/* Decode str into name, index and options. */
	if (str[0] >= '0' && str[0] <= '9') {
		strcpy(buf, "ttyS");
		strncpy(buf + 4, str, sizeof(buf) - 5);
	} else {
		strncpy(buf, str, sizeof(buf) - 1);
	}
	buf[sizeof(buf) - 1] = 0;
	options = strchr(str, ',');
	if (options)
		*(options++) = 0;
	for (s = buf; *s; s++)
		if ((*s >= '0' && *s <= '9') || *s == ',')
			break;
	idx = simple_strtoul(s, nullptr, 10);
	*s = 0;

	__add_preferred_console(buf, idx, options, brl_options);
	console_set_on_cmdline = 1;
	return 1;
}
__setup("console=", console_setup);

static int __init console_msg_format_setup(char *str)
{
	if (!strcmp(str, "syslog"))
		console_msg_format = MSG_FORMAT_SYSLOG;
	if (!strcmp(str, "default"))
		console_msg_format = MSG_FORMAT_DEFAULT;
	return 1;
}
__setup("console_msg_format=", console_msg_format_setup);

static int __init console_suspend_disable(char *str)
{
	console_suspend_enabled = false;
	return 1;
}
__setup("no_console_suspend", console_suspend_disable);

static int __init keep_bootcon_setup(char *str)
{
	keep_bootcon = 1;
	pr_info("debug: skip boot console de-registration.\n");
	return 0;
}
early_param("keep_bootcon", keep_bootcon_setup);

/* ---- The registry ---------------------------------------------------- */

/* Registers a console and enables it when it was chosen (or, without any
 * choice, when it is the first that accepts).  A boot console with
 * CON_PRINTBUFFER replays the log; the first real system console retires
 * the boot consoles. */
void register_console(struct console *newcon)
{
	int i;
	unsigned long flags;
	struct console *bcon = nullptr;
	struct console_cmdline *c;

	for_each_console(bcon) {
		if (bcon == newcon) {
			WARN(1, "console '%s%d' already registered\n", bcon->name, bcon->index);
			return;
		}
	}

	/* Boot consoles only register before every real one. */
	if (console_drivers && (newcon->flags & CON_BOOT)) {
		for_each_console(bcon) {
			if (!(bcon->flags & CON_BOOT)) {
				pr_info("Too late to register bootconsole %s%d\n", newcon->name,
					newcon->index);
				return;
			}
		}
	}

	if (console_drivers && (console_drivers->flags & CON_BOOT))
		bcon = console_drivers;

	if (!has_preferred || bcon || !console_drivers)
		has_preferred = preferred_console >= 0;

	/* Without a choice on the command line, the first console that
	 * accepts is enabled, and with a device it is the system console. */
	if (!has_preferred) {
		if (newcon->index < 0)
			newcon->index = 0;
		if (newcon->setup == nullptr || newcon->setup(newcon, nullptr) == 0) {
			newcon->flags |= CON_ENABLED;
			if (newcon->device) {
				newcon->flags |= CON_CONSDEV;
				has_preferred = true;
			}
		}
	}

	/* See whether this console matches one given on the command line. */
	for (i = 0, c = console_cmdline; i < MAX_CMDLINECONSOLES && c->name[0]; i++, c++) {
		if (!newcon->match || newcon->match(newcon, c->name, c->index, c->options) != 0) {
			/* Default matching: name and (unset) index. */
			static_assert(sizeof(c->name) == sizeof(newcon->name));
			if (strcmp(c->name, newcon->name) != 0)
				continue;
			if (newcon->index >= 0 && newcon->index != c->index)
				continue;
			if (newcon->index < 0)
				newcon->index = c->index;

			if (_braille_register_console(newcon, c))
				return;

			if (newcon->setup && newcon->setup(newcon, c->options) != 0)
				break;
		}

		newcon->flags |= CON_ENABLED;
		if (i == preferred_console) {
			newcon->flags |= CON_CONSDEV;
			has_preferred = true;
		}
		break;
	}

	if (!(newcon->flags & CON_ENABLED))
		return;

	/* A real system console after a boot console does not repeat what
	 * the boot console already showed. */
	if (bcon && ((newcon->flags & (CON_CONSDEV | CON_BOOT)) == CON_CONSDEV))
		newcon->flags &= ~CON_PRINTBUFFER;

	/* The system console is first in the list; the others follow it. */
	console_lock();
	if ((newcon->flags & CON_CONSDEV) || console_drivers == nullptr) {
		newcon->next = console_drivers;
		console_drivers = newcon;
		if (newcon->next)
			newcon->next->flags &= ~CON_CONSDEV;
	} else {
		newcon->next = console_drivers->next;
		console_drivers->next = newcon;
	}

	if (newcon->flags & CON_EXTENDED)
		if (!nr_ext_console_drivers++)
			pr_info("printk: continuation disabled due to ext consoles, expect more fragments in /dev/kmsg\n");

	if (newcon->flags & CON_PRINTBUFFER) {
		/* The new console alone replays the log from where the
		 * syslog reader stands up to the present. */
		logbuf_lock_irqsave(flags);
		exclusive_console = newcon;
		exclusive_console_stop_seq = console_seq;
		console_seq = syslog_seq;
		console_idx = syslog_idx;
		logbuf_unlock_irqrestore(flags);
	}
	console_unlock();
	/* The terminal layer's sysfs notification of the console change
	 * (console_sysfs_notify) goes here once the terminal layer exists. */

	pr_info("%sconsole [%s%d] enabled\n", (newcon->flags & CON_BOOT) ? "boot" : "",
		newcon->name, newcon->index);

	/* The real system console is here: retire the boot consoles. */
	if (bcon && ((newcon->flags & (CON_CONSDEV | CON_BOOT)) == CON_CONSDEV) && !keep_bootcon) {
		for_each_console(bcon)
			if (bcon->flags & CON_BOOT)
				unregister_console(bcon);
	}
}

/* Returns 0 when removed, 1 when the console was not registered, or the
 * braille driver's refusal to let a braille console go. */
int unregister_console(struct console *console)
{
	struct console *a, *b;
	int res;

	pr_info("%sconsole [%s%d] disabled\n", (console->flags & CON_BOOT) ? "boot" : "",
		console->name, console->index);

	res = _braille_unregister_console(console);
	if (res)
		return res;

	res = 1;
	console_lock();
	if (console_drivers == console) {
		console_drivers = console->next;
		res = 0;
	} else if (console_drivers) {
		for (a = console_drivers->next, b = console_drivers; a; b = a, a = b->next) {
			if (a == console) {
				b->next = a->next;
				res = 0;
				break;
			}
		}
	}

	if (!res && (console->flags & CON_EXTENDED))
		nr_ext_console_drivers--;

	/* The system console moves to the new head of the list. */
	if (console_drivers != nullptr && (console->flags & CON_CONSDEV))
		console_drivers->flags |= CON_CONSDEV;

	console->flags &= ~CON_ENABLED;
	console_unlock();
	return res;
}

/* ---- Start-up -------------------------------------------------------- */

#ifdef TAREL_HOSTED
/* A host test process has no console initcall table. */
static const initcall_entry_t *const __con_initcall_start = nullptr;
static const initcall_entry_t *const __con_initcall_end = nullptr;
#else
extern const initcall_entry_t __con_initcall_start[], __con_initcall_end[];
#endif

/* Runs the console initcalls: the console drivers that register before
 * the device model exists. */
void __init console_init(void)
{
	const initcall_entry_t *ce;

	/* The terminal line discipline (n_tty_init) comes first once the
	 * terminal layer exists. */
	for (ce = __con_initcall_start; ce < __con_initcall_end; ce++) {
		initcall_t call = (initcall_t)((unsigned long)ce + *ce);

		call();
	}
}

static bool addr_in_init(const void *p)
{
	return (unsigned long)p >= (unsigned long)__init_begin &&
	       (unsigned long)p < (unsigned long)__init_end;
}

/* CPU hot-plug step: unless processors are being frozen for system sleep,
 * print what was stored while one came up or went down, if the console
 * lock can be had. */
int console_cpu_notify(unsigned int cpu)
{
	if (!cpuhp_tasks_frozen && console_trylock())
		console_unlock();
	return 0;
}

/* Boot consoles whose code or data lie in start-up memory must go before
 * that memory is freed, even when no real console has registered. */
int __init printk_late_init(void)
{
	struct console *con;
	int ret;

	for_each_console(con) {
		if (!(con->flags & CON_BOOT))
			continue;
		unsigned long start = (unsigned long)con, end = start + sizeof(*con);
		bool overlaps = start < (unsigned long)__init_end && end > (unsigned long)__init_begin;

		if (overlaps || addr_in_init((const void *)con->write) ||
		    addr_in_init((const void *)con->read) || addr_in_init((const void *)con->device) ||
		    addr_in_init((const void *)con->unblank) || addr_in_init(con->data)) {
			pr_warn("bootconsole [%s%d] uses init memory and must be disabled even before the real one is ready\n",
				con->name, con->index);
			unregister_console(con);
		}
	}
	/* Records stored while a processor came or went are printed by the
	 * next hot-plug step; installed without running them now. */
	ret = cpuhp_setup_state_nocalls(CPUHP_PRINTK_DEAD, "printk:dead", nullptr, console_cpu_notify);
	WARN_ON(ret < 0);
	ret = cpuhp_setup_state_nocalls(CPUHP_AP_ONLINE_DYN, "printk:online", console_cpu_notify, nullptr);
	WARN_ON(ret < 0);
	return 0;
}

} /* extern "C" */
