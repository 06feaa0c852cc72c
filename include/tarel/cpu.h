/* Processor hot-plug: bringing processors up and down, the locks that
 * keep the set of online processors stable, the death handshake between
 * a dying processor and its controller, SMT control and the global
 * choice of speculation mitigations ("mitigations=").
 *
 * Lock order: the device hot-plug lock, then cpu_add_remove_lock
 * (cpu_maps_update_begin, one whole operation), then cpu_hotplug_lock
 * for writing (one walk through the states).  Readers that must not see
 * processors come or go hold cpus_read_lock. */
#ifndef _TAREL_CPU_H
#define _TAREL_CPU_H

#include <tarel/compiler.h>
#include <tarel/types.h>

struct cpumask;
struct task_struct;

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
/* Brings cpu online; 0 or -EINVAL (not possible or not present),
 * -EBUSY (hot-plug disabled), -EPERM (an SMT sibling kept down) or a
 * failing callback's error, the processor rolled back.  Sleeps. */
int cpu_up(unsigned int cpu);
/* Takes cpu offline; 0 or -EBUSY (the last one online, or hot-plug
 * disabled), -EINVAL (not present) or a failing callback's error.
 * Sleeps. */
int cpu_down(unsigned int cpu);
/* The same towards an intermediate target state. */
int do_cpu_up(unsigned int cpu, int target);
int do_cpu_down(unsigned int cpu, int target);
/* The walks, with cpu_add_remove_lock held; tasks_frozen: on behalf of
 * suspend. */
int _cpu_up(unsigned int cpu, int tasks_frozen, int target);
int _cpu_down(unsigned int cpu, int tasks_frozen, int target);

/* The hot-plug lock: readers see no processor come or go.  May sleep. */
void cpus_read_lock(void);
void cpus_read_unlock(void);
/* 1 when taken, 0 at once while a writer is about. */
int cpus_read_trylock(void);
void cpus_write_lock(void);
void cpus_write_unlock(void);
static inline void lockdep_assert_cpus_held(void)
{
}
static inline void get_online_cpus(void)
{
	cpus_read_lock();
}
static inline void put_online_cpus(void)
{
	cpus_read_unlock();
}

/* One whole hot-plug operation at a time. */
void cpu_maps_update_begin(void);
void cpu_maps_update_done(void);
/* Nesting count: while non-zero, cpu_up and cpu_down give -EBUSY. */
void cpu_hotplug_disable(void);
void cpu_hotplug_enable(void);
void __cpu_hotplug_enable(void);
extern bool cpuhp_tasks_frozen;

/* Suspend: every processor but primary (the first online one if primary
 * is not) taken down; 0 or the first error.  Hot-plug stays disabled
 * until enable_nonboot_cpus, which brings them back. */
int freeze_secondary_cpus(int primary);
void enable_nonboot_cpus(void);
static inline int disable_nonboot_cpus(void)
{
	return freeze_secondary_cpus(0);
}

/* SMT control: takes the secondary siblings down (storing ctrlval only
 * when all went) or brings every present offline processor up. */
int cpuhp_smt_disable(enum cpuhp_smt_control ctrlval);
int cpuhp_smt_enable(void);

/* Start-up. */
void boot_cpu_init(void);
void boot_cpu_hotplug_init(void);
void init_cpu_possible(const struct cpumask *src);
void init_cpu_present(const struct cpumask *src);
void init_cpu_online(const struct cpumask *src);
void set_cpu_online(unsigned int cpu, bool online);
void set_cpu_active(unsigned int cpu, bool active);
void set_cpu_present(unsigned int cpu, bool present);
void set_cpu_possible(unsigned int cpu, bool possible);
void cpuhp_threads_init(void);
/* After a processor died: it leaves every address space's mask. */
void clear_tasks_mm_cpumask(int cpu);

/* Hot-plug steps owned here. */
int bringup_cpu(unsigned int cpu);
int finish_cpu(unsigned int cpu);
int takedown_cpu(unsigned int cpu);

/* The task taking a processor down while it waits for pinned tasks to
 * leave; the last unpin wakes it. */
extern struct task_struct *takedown_cpu_task;
}

/* The death handshake (per-processor state word). */
enum {
	CPUHS_ONLINE = 2,
	CPUHS_UP_PREPARE = 3,
	CPUHS_DEAD = 7,
	CPUHS_DEAD_FROZEN = 8,
	CPUHS_POST_DEAD = 9,
	CPUHS_BROKEN = 11,
};

extern "C" {
int cpu_report_state(int cpu);
/* Before starting cpu: 0, -EBUSY (the last death came late but came),
 * -EAGAIN (it never came) or -EIO (mid-cycle). */
int cpu_check_up_prepare(int cpu);
/* The new processor, as it starts. */
void cpu_set_state_online(int cpu);
/* The controller: true when cpu died within seconds.  Sleeps. */
bool cpu_wait_death(unsigned int cpu, int seconds);
/* The dying processor: true when it reported in time. */
bool cpu_report_death(void);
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
