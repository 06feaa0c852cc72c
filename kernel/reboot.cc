/* Reboot, halt and power-off core: the restart settings chosen by
 * "reboot=" and the emergency restart of panic and SysRq.
 *
 * The orderly shutdown sequences and the reboot system call join this
 * file with the processes, the device model and the user-mode helpers
 * they need. */
#define pr_fmt(fmt) "reboot: " fmt

#include <tarel/cpumask.h>
#include <tarel/init.h>
#include <tarel/kmsg_dump.h>
#include <tarel/kstrtox.h>
#include <tarel/printk.h>
#include <tarel/reboot.h>
#include <tarel/string.h>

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
extern "C" void emergency_restart(void)
{
	kmsg_dump(KMSG_DUMP_EMERG);
	machine_emergency_restart();
}
#endif
