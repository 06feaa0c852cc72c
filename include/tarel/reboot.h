/* Reboot, halt and power-off: the restart settings of "reboot=" and the
 * emergency restart used by panic. */
#ifndef _TAREL_REBOOT_H
#define _TAREL_REBOOT_H

#include <tarel/types.h>

enum reboot_mode {
	REBOOT_COLD = 0,
	REBOOT_WARM,
	REBOOT_HARD,
	REBOOT_SOFT,
	REBOOT_GPIO,
};

/* The x86 restart method tried first; stored as its option letter. */
enum reboot_type {
	BOOT_TRIPLE = 't',
	BOOT_KBD = 'k',
	BOOT_BIOS = 'b',
	BOOT_ACPI = 'a',
	BOOT_EFI = 'e',
	BOOT_CF9_FORCE = 'p',
	BOOT_CF9_SAFE = 'q',
};

/* The event a reboot notifier is called with. */
#define SYS_DOWN 0x0001 /* same as SYS_RESTART */
#define SYS_RESTART SYS_DOWN
#define SYS_HALT 0x0002
#define SYS_POWER_OFF 0x0003

#define POWEROFF_CMD_PATH_LEN 256

struct notifier_block;

extern "C" {
extern enum reboot_mode reboot_mode;
extern enum reboot_type reboot_type;
extern int reboot_default;
extern int reboot_cpu;
extern int reboot_force;
extern void (*pm_power_off)(void);
extern void (*pm_power_off_prepare)(void);

extern char poweroff_cmd[POWEROFF_CMD_PATH_LEN];

/* Add to or remove from the chain every shutdown sequence runs first; the
 * chain operation's result.  May sleep. */
int register_reboot_notifier(struct notifier_block *nb);
int unregister_reboot_notifier(struct notifier_block *nb);
/* Add to or remove from the machine restart handlers, called by priority
 * (the block's priority field, highest first); unregistering sleeps. */
int register_restart_handler(struct notifier_block *nb);
int unregister_restart_handler(struct notifier_block *nb);
/* Calls the restart handlers with reboot_mode and cmd. */
void do_kernel_restart(char *cmd);
/* Queue an orderly power-off or reboot through the user-space programs;
 * return at once. */
void orderly_poweroff(bool force);
void orderly_reboot(void);

/* The handler of "reboot="; always consumes the option. */
int reboot_setup(char *str);
/* Restarts the machine now, from any state: the log dumpers get their
 * chance, then the machine-level cascade of restart methods runs. */
void emergency_restart(void);
/* Pins the caller to reboot_cpu (the first online CPU when that one is
 * not online) and disables CPU hot-plug for good; may sleep. */
void migrate_to_reboot_cpu(void);

void machine_restart(char *cmd);
void machine_halt(void);
void machine_power_off(void);
void machine_shutdown(void);
void machine_emergency_restart(void);
}

#endif
