/* The processor hot-plug states and the calls that install callbacks in
 * them.
 *
 * A processor moves one state at a time between CPUHP_OFFLINE and
 * CPUHP_ONLINE.  States below CPUHP_BRINGUP_CPU run on the controlling
 * processor before the new one exists (prepare) or after it died (dead);
 * CPUHP_AP_IDLE_DEAD to CPUHP_AP_ONLINE run on the processor itself with
 * interrupts off (starting / dying: callbacks must neither fail nor
 * sleep); the states above CPUHP_AP_ONLINE_IDLE run in the processor's
 * hot-plug thread and may sleep.  A startup callback's error stops the
 * bring-up and rolls it back; teardown callbacks must not fail. */
#ifndef _TAREL_CPUHOTPLUG_H
#define _TAREL_CPUHOTPLUG_H

#include <tarel/types.h>

enum cpuhp_state {
	CPUHP_INVALID = -1,
	CPUHP_OFFLINE = 0,
	CPUHP_CREATE_THREADS = 1,
	CPUHP_PERF_PREPARE = 2,
	CPUHP_PERF_X86_PREPARE = 3,
	CPUHP_PERF_X86_AMD_UNCORE_PREP = 4,
	CPUHP_PERF_POWER = 5,
	CPUHP_PERF_SUPERH = 6,
	CPUHP_X86_HPET_DEAD = 7,
	CPUHP_X86_APB_DEAD = 8,
	CPUHP_X86_MCE_DEAD = 9,
	CPUHP_VIRT_NET_DEAD = 10,
	CPUHP_SLUB_DEAD = 11,
	CPUHP_MM_WRITEBACK_DEAD = 12,
	CPUHP_MM_VMSTAT_DEAD = 13,
	CPUHP_SOFTIRQ_DEAD = 14,
	CPUHP_NET_MVNETA_DEAD = 15,
	CPUHP_CPUIDLE_DEAD = 16,
	CPUHP_ARM64_FPSIMD_DEAD = 17,
	CPUHP_ARM_OMAP_WAKE_DEAD = 18,
	CPUHP_IRQ_POLL_DEAD = 19,
	CPUHP_BLOCK_SOFTIRQ_DEAD = 20,
	CPUHP_ACPI_CPUDRV_DEAD = 21,
	CPUHP_S390_PFAULT_DEAD = 22,
	CPUHP_BLK_MQ_DEAD = 23,
	CPUHP_FS_BUFF_DEAD = 24,
	CPUHP_PRINTK_DEAD = 25,
	CPUHP_MM_MEMCQ_DEAD = 26,
	CPUHP_PERCPU_CNT_DEAD = 27,
	CPUHP_RADIX_DEAD = 28,
	CPUHP_PAGE_ALLOC_DEAD = 29,
	CPUHP_NET_DEV_DEAD = 30,
	CPUHP_PCI_XGENE_DEAD = 31,
	CPUHP_IOMMU_INTEL_DEAD = 32,
	CPUHP_LUSTRE_CFS_DEAD = 33,
	CPUHP_AP_ARM_CACHE_B15_RAC_DEAD = 34,
	CPUHP_PADATA_DEAD = 35,
	CPUHP_RANDOM_PREPARE = 36,
	CPUHP_WORKQUEUE_PREP = 37,
	CPUHP_POWER_NUMA_PREPARE = 38,
	CPUHP_HRTIMERS_PREPARE = 39,
	CPUHP_PROFILE_PREPARE = 40,
	CPUHP_X2APIC_PREPARE = 41,
	CPUHP_SMPCFD_PREPARE = 42,
	CPUHP_RELAY_PREPARE = 43,
	CPUHP_SLAB_PREPARE = 44,
	CPUHP_MD_RAID5_PREPARE = 45,
	CPUHP_RCUTREE_PREP = 46,
	CPUHP_CPUIDLE_COUPLED_PREPARE = 47,
	CPUHP_POWERPC_PMAC_PREPARE = 48,
	CPUHP_POWERPC_MMU_CTX_PREPARE = 49,
	CPUHP_XEN_PREPARE = 50,
	CPUHP_XEN_EVTCHN_PREPARE = 51,
	CPUHP_ARM_SHMOBILE_SCU_PREPARE = 52,
	CPUHP_SH_SH3X_PREPARE = 53,
	CPUHP_NET_FLOW_PREPARE = 54,
	CPUHP_TOPOLOGY_PREPARE = 55,
	CPUHP_NET_IUCV_PREPARE = 56,
	CPUHP_ARM_BL_PREPARE = 57,
	CPUHP_TRACE_RB_PREPARE = 58,
	CPUHP_MM_ZS_PREPARE = 59,
	CPUHP_MM_ZSWP_MEM_PREPARE = 60,
	CPUHP_MM_ZSWP_POOL_PREPARE = 61,
	CPUHP_QHV_PPC_BOOK3S_PREPARE = 62,
	CPUHP_ZCOMP_PREPARE = 63,
	CPUHP_TIMERS_PREPARE = 64,
	CPUHP_MIPS_SOC_PREPARE = 65,
	CPUHP_BP_PREPARE_DYN = 66,
	CPUHP_BP_PREPARE_DYN_END = 86,
	CPUHP_BRINGUP_CPU = 87,
	CPUHP_AP_IDLE_DEAD = 88,
	CPUHP_AP_OFFLINE = 89,
	CPUHP_AP_SCHED_STARTING = 90,
	CPUHP_AP_RCUTREE_DYING = 91,
	CPUHP_AP_IRQ_GIC_STARTING = 92,
	CPUHP_AP_IRQ_HIP04_STARTING = 93,
	CPUHP_AP_IRQ_ARMADA_XP_STARTING = 94,
	CPUHP_AP_IRQ_BCM2836_STARTING = 95,
	CPUHP_AP_IRQ_MIPS_GIC_STARTING = 96,
	CPUHP_AP_ARM_MVEBU_COHERENCY = 97,
	CPUHP_AP_MICROCODE_LOADER = 98,
	CPUHP_AP_PERF_X86_AMD_UNCORE_STARTING = 99,
	CPUHP_AP_PERF_X86_STARTING = 100,
	CPUHP_AP_PERF_X86_AMD_IBS_STARTING = 101,
	CPUHP_AP_PERF_X86_CQM_STARTING = 102,
	CPUHP_AP_PERF_X86_CSTATE_STARTING = 103,
	CPUHP_AP_PERF_XTENSA_STARTING = 104,
	CPUHP_AP_MIPS_OP_LOONGSON3_STARTING = 105,
	CPUHP_AP_ARM_VFP_STARTING = 106,
	CPUHP_AP_ARM64_DEBUG_MONITORS_STARTING = 107,
	CPUHP_AP_PERF_ARM_HW_BREAKPOINT_STARTING = 108,
	CPUHP_AP_PERF_ARM_ACPI_STARTING = 109,
	CPUHP_AP_PERF_ARM_STARTING = 110,
	CPUHP_AP_ARM_L2X0_STARTING = 111,
	CPUHP_AP_EXYNOS4_MCT_TIMER_STARTING = 112,
	CPUHP_AP_ARM_ARCH_TIMER_STARTING = 113,
	CPUHP_AP_OMAP_DM_TIMER_STARTING = 114,
	CPUHP_AP_ARM_GLOBAL_TIMER_STARTING = 115,
	CPUHP_AP_JCORE_TIMER_STARTING = 116,
	CPUHP_AP_ARM_TWD_STARTING = 117,
	CPUHP_AP_QCOM_TIMER_STARTING = 118,
	CPUHP_AP_ARMADA_TIMER_STARTING = 119,
	CPUHP_AP_MARCO_TIMER_STARTING = 120,
	CPUHP_AP_MIPS_GIC_TIMER_STARTING = 121,
	CPUHP_AP_ARC_TIMER_STARTING = 122,
	CPUHP_AP_RISCV_TIMER_STARTING = 123,
	CPUHP_AP_QHV_STARTING = 124,
	CPUHP_AP_QHV_ARM_VGIC_INIT_STARTING = 125,
	CPUHP_AP_QHV_ARM_VGIC_STARTING = 126,
	CPUHP_AP_QHV_ARM_TIMER_STARTING = 127,
	CPUHP_AP_DUMMY_TIMER_STARTING = 128,
	CPUHP_AP_ARM_XEN_STARTING = 129,
	CPUHP_AP_ARM_CORESIGHT_STARTING = 130,
	CPUHP_AP_ARM64_ISNDEP_STARTING = 131,
	CPUHP_AP_SMPCFD_DYING = 132,
	CPUHP_AP_X86_TBOOT_DYING = 133,
	CPUHP_AP_ARM_CACHE_B15_RAC_DYING = 134,
	CPUHP_AP_ONLINE = 135,
	CPUHP_TEARDOWN_CPU = 136,
	CPUHP_AP_ONLINE_IDLE = 137,
	CPUHP_AP_SMPBOOT_THREADS = 138,
	CPUHP_AP_X86_VDSO_VMA_ONLINE = 139,
	CPUHP_AP_IRQ_AFFINITY_ONLINE = 140,
	CPUHP_AP_ARM_MVEBU_SYNC_CLOCKS = 141,
	CPUHP_AP_PERF_ONLINE = 142,
	CPUHP_AP_PERF_X86_ONLINE = 143,
	CPUHP_AP_PERF_X86_UNCORE_ONLINE = 144,
	CPUHP_AP_PERF_X86_AMD_UNCORE_ONLINE = 145,
	CPUHP_AP_PERF_X86_AMD_POWER_ONLINE = 146,
	CPUHP_AP_PERF_X86_RAPL_ONLINE = 147,
	CPUHP_AP_PERF_X86_CQM_ONLINE = 148,
	CPUHP_AP_PERF_X86_CSTATE_ONLINE = 149,
	CPUHP_AP_PERF_S390_CF_ONLINE = 150,
	CPUHP_AP_PERF_S390_SF_ONLINE = 151,
	CPUHP_AP_PERF_ARM_CCI_ONLINE = 152,
	CPUHP_AP_PERF_ARM_CCN_ONLINE = 153,
	CPUHP_AP_PERF_ARM_HISI_DDRC_ONLINE = 154,
	CPUHP_AP_PERF_ARM_HISI_HHA_ONLINE = 155,
	CPUHP_AP_PERF_ARM_HISI_L3_ONLINE = 156,
	CPUHP_AP_PERF_ARM_L2X0_ONLINE = 157,
	CPUHP_AP_PERF_ARM_QCOM_L2_ONLINE = 158,
	CPUHP_AP_PERF_ARM_QCOM_L3_ONLINE = 159,
	CPUHP_AP_PERF_POWERPC_NEST_IMC_ONLINE = 160,
	CPUHP_AP_PERF_POWERPC_CORE_IMC_ONLINE = 161,
	CPUHP_AP_PERF_POWERPC_THREAD_IMC_ONLINE = 162,
	CPUHP_AP_WATCHDOG_ONLINE = 163,
	CPUHP_AP_WORKQUEUE_ONLINE = 164,
	CPUHP_AP_RANDOM_ONLINE = 165,
	CPUHP_AP_RCUTREE_ONLINE = 166,
	CPUHP_AP_BASE_CACHEINFO_ONLINE = 167,
	CPUHP_AP_ONLINE_DYN = 168,
	CPUHP_AP_ONLINE_DYN_END = 198,
	CPUHP_AP_X86_HPET_ONLINE = 199,
	CPUHP_AP_X86_QHV_CLK_ONLINE = 200,
	CPUHP_AP_ACTIVE = 201,
	CPUHP_ONLINE = 202,
};

struct hlist_node;

extern "C" {
/* Installs startup/teardown for state (CPUHP_AP_ONLINE_DYN and
 * CPUHP_BP_PREPARE_DYN allocate one) and, with invoke, runs startup on
 * every present processor that passed the state already, undoing it on
 * all of them if one fails.  0, the allocated state, or -EINVAL (state
 * out of range, no name), -EBUSY (taken), -ENOSPC (no dynamic slot left)
 * or the failing callback's error.  Sleeps. */
[[nodiscard]] int __cpuhp_setup_state(enum cpuhp_state state, const char *name, bool invoke,
			int (*startup)(unsigned int cpu), int (*teardown)(unsigned int cpu),
			bool multi_instance);
/* The same with cpus_read_lock already held. */
[[nodiscard]] int __cpuhp_setup_state_cpuslocked(enum cpuhp_state state, const char *name, bool invoke,
				   int (*startup)(unsigned int cpu),
				   int (*teardown)(unsigned int cpu), bool multi_instance);
/* Frees state, running teardown (with invoke) where it had run. */
void __cpuhp_remove_state(enum cpuhp_state state, bool invoke);
void __cpuhp_remove_state_cpuslocked(enum cpuhp_state state, bool invoke);
/* Adds an instance to a multi-instance state, running its startup (with
 * invoke) where the state was passed; 0, -EINVAL (not multi-instance) or
 * the startup's error (the instance is then not added). */
[[nodiscard]] int __cpuhp_state_add_instance(enum cpuhp_state state, struct hlist_node *node, bool invoke);
[[nodiscard]] int __cpuhp_state_add_instance_cpuslocked(enum cpuhp_state state, struct hlist_node *node,
					  bool invoke);
/* 0 or -EINVAL (not multi-instance). */
int __cpuhp_state_remove_instance(enum cpuhp_state state, struct hlist_node *node, bool invoke);

/* The new processor, interrupts off: runs the starting states. */
void notify_cpu_starting(unsigned int cpu);
/* The idle task entering its loop; CPUHP_AP_ONLINE_IDLE on a new
 * processor, anything else does nothing. */
void cpuhp_online_idle(int state);
/* The dying processor's idle task after it stopped. */
void cpuhp_report_idle_dead(void);
}

/* A multi-instance callback travels in the single callback's slot and is
 * converted back to its own type before it is called. */
typedef int (*cpuhp_multi_fn_t)(unsigned int cpu, struct hlist_node *node);

[[nodiscard]] static inline int cpuhp_setup_state(enum cpuhp_state state, const char *name,
				    int (*startup)(unsigned int cpu),
				    int (*teardown)(unsigned int cpu))
{
	return __cpuhp_setup_state(state, name, true, startup, teardown, false);
}

[[nodiscard]] static inline int cpuhp_setup_state_cpuslocked(enum cpuhp_state state, const char *name,
					       int (*startup)(unsigned int cpu),
					       int (*teardown)(unsigned int cpu))
{
	return __cpuhp_setup_state_cpuslocked(state, name, true, startup, teardown, false);
}

/* Installs without running the callbacks anywhere now. */
[[nodiscard]] static inline int cpuhp_setup_state_nocalls(enum cpuhp_state state, const char *name,
					    int (*startup)(unsigned int cpu),
					    int (*teardown)(unsigned int cpu))
{
	return __cpuhp_setup_state(state, name, false, startup, teardown, false);
}

[[nodiscard]] static inline int cpuhp_setup_state_nocalls_cpuslocked(enum cpuhp_state state, const char *name,
						       int (*startup)(unsigned int cpu),
						       int (*teardown)(unsigned int cpu))
{
	return __cpuhp_setup_state_cpuslocked(state, name, false, startup, teardown, false);
}

[[nodiscard]] static inline int cpuhp_setup_state_multi(enum cpuhp_state state, const char *name,
					  cpuhp_multi_fn_t startup, cpuhp_multi_fn_t teardown)
{
	return __cpuhp_setup_state(state, name, false, reinterpret_cast<int (*)(unsigned int)>(reinterpret_cast<void (*)(void)>(startup)),
				   reinterpret_cast<int (*)(unsigned int)>(reinterpret_cast<void (*)(void)>(teardown)), true);
}

static inline void cpuhp_remove_state(enum cpuhp_state state)
{
	__cpuhp_remove_state(state, true);
}

static inline void cpuhp_remove_state_nocalls(enum cpuhp_state state)
{
	__cpuhp_remove_state(state, false);
}

static inline void cpuhp_remove_state_nocalls_cpuslocked(enum cpuhp_state state)
{
	__cpuhp_remove_state_cpuslocked(state, false);
}

static inline void cpuhp_remove_multi_state(enum cpuhp_state state)
{
	__cpuhp_remove_state(state, false);
}

[[nodiscard]] static inline int cpuhp_state_add_instance(enum cpuhp_state state, struct hlist_node *node)
{
	return __cpuhp_state_add_instance(state, node, true);
}

[[nodiscard]] static inline int cpuhp_state_add_instance_nocalls(enum cpuhp_state state,
						   struct hlist_node *node)
{
	return __cpuhp_state_add_instance(state, node, false);
}

static inline int cpuhp_state_remove_instance(enum cpuhp_state state, struct hlist_node *node)
{
	return __cpuhp_state_remove_instance(state, node, true);
}

static inline int cpuhp_state_remove_instance_nocalls(enum cpuhp_state state,
						      struct hlist_node *node)
{
	return __cpuhp_state_remove_instance(state, node, false);
}

#endif
