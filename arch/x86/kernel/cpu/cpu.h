/* Declarations shared by the processor identification units of this
 * directory: the vendor operation tables and the steps the vendor code
 * calls back into. */
#ifndef ARCH_X86_KERNEL_CPU_CPU_H
#define ARCH_X86_KERNEL_CPU_CPU_H

#include <asm/cpufeature.h>
#include <asm/processor.h>
#include <tarel/types.h>

/* One vendor's identification and set-up operations; any slot may be
 * empty. */
struct cpu_dev {
	const char *c_vendor;    /* display name */
	const char *c_ident[2];  /* CPUID vendor strings; the second optional */
	void (*c_early_init)(struct cpuinfo_x86 *c);
	void (*c_bsp_init)(struct cpuinfo_x86 *c);
	void (*c_init)(struct cpuinfo_x86 *c);
	void (*c_identify)(struct cpuinfo_x86 *c);
	void (*c_detect_tlb)(struct cpuinfo_x86 *c);
	void (*c_bsp_resume)(struct cpuinfo_x86 *c);
	int c_x86_vendor;
};

extern "C" {
extern const struct cpu_dev intel_cpu_dev;
extern const struct cpu_dev amd_cpu_dev;
extern const struct cpu_dev centaur_cpu_dev;

/* The known vendors in slot order, and the boot processor's. */
extern const struct cpu_dev *cpu_devs[X86_VENDOR_NUM];
extern const struct cpu_dev *this_cpu;

/* Threads per package as CPUID or the topology leaf reports them. */
extern int smp_num_siblings;
/* Set by "nopku": CR4.PKE is never set. */
extern bool pku_disabled;

/* Identification steps (identify.cc). */
void cpu_detect(struct cpuinfo_x86 *c);
void get_cpu_vendor(struct cpuinfo_x86 *c);
void get_cpu_address_sizes(struct cpuinfo_x86 *c);
void cpu_detect_cache_sizes(struct cpuinfo_x86 *c);
void detect_num_cpu_cores(struct cpuinfo_x86 *c);
int detect_ht_early(struct cpuinfo_x86 *c);
void detect_ht(struct cpuinfo_x86 *c);
void identify_cpu(struct cpuinfo_x86 *c);
void check_null_seg_clears_base(struct cpuinfo_x86 *c);

/* Flaw detection (flaws.cc). */
void cpu_set_bug_bits(struct cpuinfo_x86 *c);

/* Intel (intel.cc). */
void check_mpx_erratum(struct cpuinfo_x86 *c);
extern int forcempx;
/* AMD (amd.cc). */
void amd_check_microcode(void);
void clear_rdrand_cpuid_bit(struct cpuinfo_x86 *c);

/* TSX control chosen by "tsx=" (tsx.cc). */
void tsx_init(void);
void tsx_enable(void);
void tsx_disable(void);

/* Cache descriptors (cacheinfo.cc). */
void init_intel_cacheinfo(struct cpuinfo_x86 *c);
void init_amd_cacheinfo(struct cpuinfo_x86 *c);
void cacheinfo_amd_init_llc_id(struct cpuinfo_x86 *c, int cpu, u8 node_id);
/* Extended topology from leaf 0xB (topology.cc): 0 or -1. */
int detect_extended_topology_early(struct cpuinfo_x86 *c);
int detect_extended_topology(struct cpuinfo_x86 *c);
/* RDRAND self-test (rdrand.cc). */
void x86_init_rdrand(struct cpuinfo_x86 *c);

/* Services of other subsystems called during identification. */
void fpu__init_system(struct cpuinfo_x86 *c);
void mcheck_cpu_init(struct cpuinfo_x86 *c);
void select_idle_routine(const struct cpuinfo_x86 *c);
void numa_add_cpu(int cpu);
void perf_check_microcode(void);
}

/* The package id of an APIC id: the id without its low shift bits, as the
 * flat APIC driver computes it.  Temporary: the APIC driver table's
 * phys_pkg_id replaces this when the APIC drivers land. */
static inline int apic_phys_pkg_id(int initial_apicid, int index_msb)
{
	return initial_apicid >> index_msb;
}

#endif
