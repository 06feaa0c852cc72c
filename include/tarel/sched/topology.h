/* The scheduler's topology levels as the architecture describes them: a
 * table of levels (CPUs sharing the level, flags of its domains), the
 * domain flags a level may give, and the packing priority hook. */
#ifndef _TAREL_SCHED_TOPOLOGY_H
#define _TAREL_SCHED_TOPOLOGY_H

struct cpumask;
struct sched_domain;
struct sched_domain_shared;
struct sched_group;
struct sched_group_capacity;

#define SD_LOAD_BALANCE 0x0001
#define SD_BALANCE_NEWIDLE 0x0002
#define SD_WAKE_AFFINE 0x0020
#define SD_ASYM_CPUCAPACITY 0x0040
#define SD_SHARE_CPUCAPACITY 0x0080
#define SD_SHARE_POWERDOMAIN 0x0100
#define SD_SHARE_PKG_RESOURCES 0x0200
#define SD_SERIALIZE 0x0400
#define SD_ASYM_PACKING 0x0800
#define SD_PREFER_SIBLING 0x1000
#define SD_OVERLAP 0x2000
#define SD_NUMA 0x4000

/* The only flags a topology level may contribute. */
#define TOPOLOGY_SD_FLAGS                                                        \
	(SD_ASYM_CPUCAPACITY | SD_SHARE_CPUCAPACITY | SD_SHARE_POWERDOMAIN |       \
	 SD_SHARE_PKG_RESOURCES | SD_ASYM_PACKING | SD_NUMA)

/* One level of the topology table: the CPUs a CPU shares the level
 * with, the flags the level gives its domains, and the per-CPU records
 * of the level while domains are built (arrays of nr_cpu_ids). */
typedef const struct cpumask *(*sched_domain_mask_f)(int cpu);
typedef int (*sched_domain_flags_f)(void);

#define SDTL_OVERLAP 0x01

struct sd_data {
	struct sched_domain **sd;
	struct sched_domain_shared **sds;
	struct sched_group **sg;
	struct sched_group_capacity **sgc;
};

struct sched_domain_topology_level {
	sched_domain_mask_f mask;
	sched_domain_flags_f sd_flags;
	int flags;
	int numa_level;
	struct sd_data data;
	const char *name;
};

extern "C" {
/* Installs the architecture's table before SMP scheduling starts. */
void set_sched_topology(struct sched_domain_topology_level *tl);
/* The generic levels' masks and flags. */
const struct cpumask *cpu_coregroup_mask(int cpu);
const struct cpumask *cpu_cpu_mask(int cpu);
int cpu_smt_flags(void);
int cpu_core_flags(void);
int cpu_numa_flags(void);
/* The packing priority of a CPU (higher packs first): the platform's
 * hook, by default the lower CPU number. */
int arch_asym_cpu_priority(int cpu);
}

#endif
