/* Reboot, halt and power-off core: the restart settings chosen by
 * "reboot=", the emergency restart of panic and SysRq, the reboot notifier
 * chain that every shutdown sequence runs first, the chain of machine
 * restart handlers, and the orderly shutdown requests.
 *
 * The shutdown sequences themselves and the reboot system call join this
 * file with the processes, the device model and the user-mode helpers
 * they need. */
#define pr_fmt(fmt) "reboot: " fmt

#include <tarel/cpu.h>
#include <tarel/cpumask.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/kmsg_dump.h>
#include <tarel/kstrtox.h>
#include <tarel/notifier.h>
#include <tarel/printk.h>
#include <tarel/reboot.h>
#include <tarel/sched.h>
#include <tarel/string.h>
#include <tarel/workqueue.h>

extern "C" {
enum reboot_mode reboot_mode = REBOOT_COLD;
enum reboot_type reboot_type = BOOT_ACPI;
/* 1 while no "reboot=" was given: the machine quirk table applies only
 * then. */
int reboot_default = 1;
int reboot_cpu;
int reboot_force;

/* The platform's power-off routine and its preparation, when it has
 * them. */
void (*pm_power_off)(void);
void (*pm_power_off_prepare)(void);
}

/*
 * Callbacks run at the start of every shutdown sequence, in process
 * context, with SYS_RESTART, SYS_HALT or SYS_POWER_OFF and the restart
 * command (or NULL).  They may sleep.
 */
static BLOCKING_NOTIFIER_HEAD(reboot_notifier_list);

extern "C" int register_reboot_notifier(struct notifier_block *nb)
{
	return blocking_notifier_chain_register(&reboot_notifier_list, nb);
}
EXPORT_SYMBOL(register_reboot_notifier);

extern "C" int unregister_reboot_notifier(struct notifier_block *nb)
{
	return blocking_notifier_chain_unregister(&reboot_notifier_list, nb);
}
EXPORT_SYMBOL(unregister_reboot_notifier);

/*
 * Machine restart handlers, highest priority first.  They run in an atomic
 * chain, so a handler must not sleep; one that resets the machine simply
 * never returns, and one that cannot returns NOTIFY_DONE so the next is
 * tried.  The x86 restart path has its own cascade of methods and does not
 * consult this chain.
 */
static ATOMIC_NOTIFIER_HEAD(restart_handler_list);

extern "C" int register_restart_handler(struct notifier_block *nb)
{
	return atomic_notifier_chain_register(&restart_handler_list, nb);
}
EXPORT_SYMBOL(register_restart_handler);

extern "C" int unregister_restart_handler(struct notifier_block *nb)
{
	return atomic_notifier_chain_unregister(&restart_handler_list, nb);
}
EXPORT_SYMBOL(unregister_restart_handler);

extern "C" void do_kernel_restart(char *cmd)
{
	atomic_notifier_call_chain(&restart_handler_list, reboot_mode, cmd);
}

/*
 * Orderly shutdown: a request (from a thermal trip, a power button, a
 * hypervisor) starts a user-space program that shuts the system down
 * cleanly; only when the program cannot be started is the shutdown
 * forced.  Requests only queue work and never block their callers.
 */
extern "C" {
char poweroff_cmd[POWEROFF_CMD_PATH_LEN] = "/sbin/poweroff";
}
static const char reboot_cmd[] = "/sbin/reboot";
static bool poweroff_force;

/* Temporary: running poweroff_cmd needs user-mode helpers (processes), and
 * the forced power-off that follows a failed start needs kernel_power_off
 * (the reboot system call's issue); until both exist a queued request is
 * dropped and the system keeps running. */
static void poweroff_work_func(struct work_struct *work)
{
}

static DECLARE_WORK(poweroff_work, poweroff_work_func);

/* Temporary: running reboot_cmd needs user-mode helpers (processes), and
 * the forced restart after a failed start needs kernel_restart (the reboot
 * system call's issue); until both exist a queued request is dropped. */
static void reboot_work_func(struct work_struct *work)
{
}

static DECLARE_WORK(reboot_work, reboot_work_func);

/* force: power off even when the program cannot be started. */
extern "C" void orderly_poweroff(bool force)
{
	if (force)
		poweroff_force = true;
	schedule_work(&poweroff_work);
}
EXPORT_SYMBOL_GPL(orderly_poweroff);

extern "C" void orderly_reboot(void)
{
	schedule_work(&reboot_work);
}
EXPORT_SYMBOL_GPL(orderly_reboot);

static bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

/* "reboot=" is a comma-separated list; each item is decided by its first
 * character alone, and any item at all turns the quirk table off. */
extern "C" int reboot_setup(char *str)
{
	for (;;) {
		reboot_default = 0;

		switch (*str) {
		case 'w':
			reboot_mode = REBOOT_WARM;
			break;
		case 'c':
			reboot_mode = REBOOT_COLD;
			break;
		case 'h':
			reboot_mode = REBOOT_HARD;
			break;
		case 's':
			if (is_digit(str[1]))
				reboot_cpu = (int)simple_strtoul(str + 1, nullptr, 0);
			else if (str[1] == 'm' && str[2] == 'p' && is_digit(str[3]))
				reboot_cpu = (int)simple_strtoul(str + 3, nullptr, 0);
			else
				reboot_mode = REBOOT_SOFT;
			if (reboot_cpu < 0 || (unsigned int)reboot_cpu >= num_possible_cpus()) {
				pr_err("Ignoring the CPU number in reboot= option. CPU %d exceeds possible cpu number %d\n",
				       reboot_cpu, num_possible_cpus());
				reboot_cpu = 0;
			}
			break;
		case 'g':
			reboot_mode = REBOOT_GPIO;
			break;
		case 'b':
		case 'a':
		case 'k':
		case 't':
		case 'e':
		case 'p':
			reboot_type = (enum reboot_type)*str;
			break;
		case 'f':
			reboot_force = 1;
			break;
		default:
			break;
		}

		str = strchr(str, ',');
		if (!str)
			break;
		str++;
	}
	return 1;
}
__setup("reboot=", reboot_setup);

#ifndef TAREL_HOSTED
/*
 * The shutdown sequences finish on one CPU: reboot_cpu, or the first
 * online CPU when that one is not online.  CPU hot-plug is switched off
 * for good first, so the chosen CPU cannot go away under the caller, and
 * the caller is pinned there where user space cannot move it.  May sleep.
 */
extern "C" void migrate_to_reboot_cpu(void)
{
	int cpu = reboot_cpu;

	cpu_hotplug_disable();

	if (cpu < 0 || (unsigned int)cpu >= nr_cpu_ids || !cpu_online((unsigned int)cpu))
		cpu = (int)cpumask_first(cpu_online_mask);

	current->flags |= PF_NO_SETAFFINITY;
	(void)set_cpus_allowed_ptr(current, cpumask_of((unsigned int)cpu));
}

extern "C" void emergency_restart(void)
{
	kmsg_dump(KMSG_DUMP_EMERG);
	machine_emergency_restart();
}
#endif
