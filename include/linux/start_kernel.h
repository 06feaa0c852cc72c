/* Services the start-up sequence calls that belong to no other header yet. */
#ifndef _LINUX_START_KERNEL_H
#define _LINUX_START_KERNEL_H

#include <linux/compiler.h>

enum system_states {
	SYSTEM_BOOTING,
	SYSTEM_SCHEDULING,
	SYSTEM_RUNNING,
	SYSTEM_HALT,
	SYSTEM_POWER_OFF,
	SYSTEM_RESTART,
	SYSTEM_SUSPEND,
};

extern "C" {
extern enum system_states system_state;
extern bool early_boot_irqs_disabled;
extern const char tarel_banner[];

__noreturn void start_kernel(void);
int cgroup_init_early(void);
void boot_cpu_init(void);
void parse_early_param(void);
void trap_init(void);
void sort_main_extable(void);
void native_smp_prepare_boot_cpu(void);
}

#endif
