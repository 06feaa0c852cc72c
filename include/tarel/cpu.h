/* Processor hot-plug services: SMT control and the global choice of
 * speculation mitigations ("mitigations="). */
#ifndef _TAREL_CPU_H
#define _TAREL_CPU_H

#include <tarel/compiler.h>
#include <tarel/types.h>

/* Whether sibling threads may run. */
enum cpuhp_smt_control {
	CPU_SMT_ENABLED,
	CPU_SMT_DISABLED,
	CPU_SMT_FORCE_DISABLED,
	CPU_SMT_NOT_SUPPORTED,
};

/* "mitigations=": off, auto, auto,nosmt. */
enum cpu_mitigations {
	CPU_MITIGATIONS_OFF,
	CPU_MITIGATIONS_AUTO,
	CPU_MITIGATIONS_AUTO_NOSMT,
};

extern "C" {
extern enum cpuhp_smt_control cpu_smt_control;
extern enum cpu_mitigations cpu_mitigations;

/* Disables SMT (force: for good) unless it is already force-disabled or
 * not supported. */
void cpu_smt_disable(bool force);
/* SMT becomes "not supported" when the topology has no sibling threads. */
void cpu_smt_check_topology(void);
/* The speculation mitigations re-evaluate what depends on SMT. */
void arch_smt_update(void);
/* Hold processors from coming or going (the reader side of the hot-plug
 * lock).  May sleep. */
void cpus_read_lock(void);
void cpus_read_unlock(void);

/* Brings cpu online; 0 or a negative errno.  Sleeps. */
int cpu_up(unsigned int cpu);
}

static inline bool cpu_mitigations_off(void)
{
	return cpu_mitigations == CPU_MITIGATIONS_OFF;
}

static inline bool cpu_mitigations_auto_nosmt(void)
{
	return cpu_mitigations == CPU_MITIGATIONS_AUTO_NOSMT;
}

#endif
