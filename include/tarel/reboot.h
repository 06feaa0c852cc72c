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

extern "C" {
extern enum reboot_mode reboot_mode;
extern enum reboot_type reboot_type;
extern int reboot_default;
extern int reboot_cpu;
extern int reboot_force;
extern void (*pm_power_off)(void);
extern void (*pm_power_off_prepare)(void);

/* The handler of "reboot="; always consumes the option. */
int reboot_setup(char *str);
/* Restarts the machine now, from any state: the log dumpers get their
 * chance, then the machine-level cascade of restart methods runs. */
void emergency_restart(void);

void machine_restart(char *cmd);
void machine_halt(void);
void machine_power_off(void);
void machine_shutdown(void);
void machine_emergency_restart(void);
}

#endif
