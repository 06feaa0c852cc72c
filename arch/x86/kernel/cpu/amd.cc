/* AMD processors: per-family errata and work-arounds, topology (cores,
 * compute units, nodes, last-level-cache id), memory-encryption flags,
 * the store-bypass control MSR, TLB sizes and the Zenbleed work-around. */
#include <asm/cpufeature.h>
#include <asm/elf.h>
#include <asm/msr.h>
#include <asm/page.h>
#include <asm/processor.h>
#include <asm/set_memory.h>
#include <asm/spec_ctrl.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/log2.h>
#include <tarel/percpu-defs.h>
#include <tarel/printk.h>
#include <tarel/random.h>
#include <tarel/smp.h>
#include <tarel/string.h>

#include "cpu.h"

extern "C" {
/* Nodes (dies) per processor package. */
u32 nodes_per_socket = 1;
/* Set by "rdrand=force": RDRAND stays visible on families that lose it
 * across suspend. */
bool rdrand_force;

/* Services of other subsystems. */
u32 read_pci_config(u8 bus, u8 slot, u8 func, u8 offset);
bool pfn_range_is_mapped(unsigned long start_pfn, unsigned long end_pfn);
void use_mwaitx_delay(void);
}

/* The last-level-cache id of each processor; 0xffff until known. */
DEFINE_PER_CPU(u16, cpu_llc_id) = 0xffff;

#define FW_BUG "[Firmware Bug]: "
#define FW_INFO "[Firmware Info]: "

/* --- Errata --- */

/* An erratum descriptor: the OS-visible-workaround id (or -1), then model
 * ranges ended by 0.  A range packs the family (bits 31:24) and the first
 * and last (model << 4 | stepping), both included. */
#define AMD_LEGACY_ERRATUM(...) { -1, __VA_ARGS__, 0 }
#define AMD_OSVW_ERRATUM(osvw_id, ...) { osvw_id, __VA_ARGS__, 0 }
#define AMD_MODEL_RANGE(f, m_start, s_start, m_end, s_end)                       \
	(((f) << 24) | ((m_start) << 16) | ((s_start) << 12) | ((m_end) << 4) | (s_end))
#define AMD_MODEL_RANGE_FAMILY(range) (((range) >> 24) & 0xff)
#define AMD_MODEL_RANGE_START(range) (((range) >> 12) & 0xfff)
#define AMD_MODEL_RANGE_END(range) ((range) & 0xfff)

static const int amd_erratum_400[] =
	AMD_OSVW_ERRATUM(1, AMD_MODEL_RANGE(0xf, 0x41, 0x2, 0xff, 0xf),
			 AMD_MODEL_RANGE(0x10, 0x2, 0x1, 0xff, 0xf));
static const int amd_erratum_383[] = AMD_OSVW_ERRATUM(3, AMD_MODEL_RANGE(0x10, 0, 0, 0xff, 0xf));
/* The instructions-retired counter is unreliable on early Zen. */
static const int amd_erratum_1054[] = AMD_LEGACY_ERRATUM(AMD_MODEL_RANGE(0x17, 0, 0, 0x2f, 0xf));
static const int amd_zenbleed[] =
	AMD_LEGACY_ERRATUM(AMD_MODEL_RANGE(0x17, 0x30, 0x0, 0x4f, 0xf),
			   AMD_MODEL_RANGE(0x17, 0x60, 0x0, 0x7f, 0xf),
			   AMD_MODEL_RANGE(0x17, 0xa0, 0x0, 0xaf, 0xf));

static bool cpu_has_amd_erratum(struct cpuinfo_x86 *cpu, const int *erratum)
{
	int osvw_id = *erratum++;
	u32 ms, range;

	/* The firmware's OS-visible-workaround registers are the authority
	 * where they know the erratum. */
	if (osvw_id >= 0 && osvw_id < 65536 && cpu_has(cpu, X86_FEATURE_OSVW)) {
		u64 osvw_len, osvw_bits;

		if (!rdmsrl_safe(MSR_AMD64_OSVW_ID_LENGTH, &osvw_len) && (u64)osvw_id < osvw_len &&
		    !rdmsrl_safe(MSR_AMD64_OSVW_STATUS + (osvw_id >> 6), &osvw_bits))
			return osvw_bits & (1ULL << (osvw_id & 0x3f));
	}

	ms = (cpu->x86_model << 4) | cpu->x86_stepping;
	while ((range = (u32)*erratum++))
		if (cpu->x86 == AMD_MODEL_RANGE_FAMILY(range) && ms >= AMD_MODEL_RANGE_START(range) &&
		    ms <= AMD_MODEL_RANGE_END(range))
			return true;
	return false;
}

/* --- MSR helpers --- */

/* Set or clear one bit of an MSR through the fault-tolerant forms; 1 when
 * the bit changed, 0 when it already had the value, or -EIO. */
static int msr_change_bit(unsigned int msr, int bit, bool set)
{
	u64 val, nval;
	int err = rdmsrl_safe(msr, &val);

	if (err)
		return err;
	nval = set ? val | (1ULL << bit) : val & ~(1ULL << bit);
	if (nval == val)
		return 0;
	err = wrmsrl_safe(msr, nval);
	return err ? err : 1;
}

static int msr_set_bit(unsigned int msr, int bit)
{
	return msr_change_bit(msr, bit, true);
}

static int msr_clear_bit(unsigned int msr, int bit)
{
	return msr_change_bit(msr, bit, false);
}

/* The K8 feature-control MSR is reachable only with the vendor's access
 * key in EDI. */
#define AMD_MSR_ACCESS_KEY 0x9c5a203a

#ifdef TAREL_HOSTED
static int rdmsrl_amd_safe(unsigned int msr, u64 *p)
{
	int err;

	*p = tarel_host_rdmsr(msr, &err);
	return err;
}

static int wrmsrl_amd_safe(unsigned int msr, u64 val)
{
	return tarel_host_wrmsr(msr, val);
}
#else
static int rdmsrl_amd_safe(unsigned int msr, u64 *p)
{
	u32 low, high;
	int err;

	__asm__ __volatile__("2: rdmsr ; xor %[err],%[err]\n"
			     "1:\n\t"
			     ".section .fixup,\"ax\"\n\t"
			     "3: mov %[fault],%[err]\n\t"
			     "xorl %%eax, %%eax\n\t"
			     "xorl %%edx, %%edx\n\t"
			     "jmp 1b\n\t"
			     ".previous\n\t" _ASM_EXTABLE(2b, 3b)
			     : [err] "=r"(err), "=a"(low), "=d"(high)
			     : "c"(msr), "D"(AMD_MSR_ACCESS_KEY), [fault] "i"(-EIO));
	*p = EAX_EDX_VAL(low, high);
	return err;
}

static int wrmsrl_amd_safe(unsigned int msr, u64 val)
{
	int err;

	__asm__ __volatile__("2: wrmsr ; xor %[err],%[err]\n"
			     "1:\n\t"
			     ".section .fixup,\"ax\"\n\t"
			     "3: mov %[fault],%[err] ; jmp 1b\n\t"
			     ".previous\n\t" _ASM_EXTABLE(2b, 3b)
			     : [err] "=a"(err)
			     : "c"(msr), "0"((u32)val), "d"((u32)(val >> 32)),
			       "D"(AMD_MSR_ACCESS_KEY), [fault] "i"(-EIO)
			     : "memory");
	return err;
}
#endif

/* --- Early set-up --- */

static void early_detect_mem_encrypt(struct cpuinfo_x86 *c)
{
	u64 msr;

	if (!cpu_has(c, X86_FEATURE_SME) && !cpu_has(c, X86_FEATURE_SEV))
		return;

	/* Memory encryption left off by the firmware cannot be used: the
	 * flags would only mislead. */
	if (rdmsrl_safe(MSR_K8_SYSCFG, &msr) || !(msr & (1ULL << MSR_K8_SYSCFG_MEM_ENCRYPT_BIT))) {
		setup_clear_cpu_cap(X86_FEATURE_SME);
		setup_clear_cpu_cap(X86_FEATURE_SEV);
		return;
	}

	/* The encryption bit takes physical-address bits away. */
	c->x86_phys_bits = (u8)(c->x86_phys_bits - ((cpuid_ebx(0x8000001f) >> 6) & 0x3f));

	/* SEV needs the SMM lock to trust the firmware's set-up. */
	if (rdmsrl_safe(MSR_K7_HWCR, &msr) || !(msr & (1ULL << MSR_K7_HWCR_SMMLOCK_BIT)))
		setup_clear_cpu_cap(X86_FEATURE_SEV);
}

static void early_init_amd(struct cpuinfo_x86 *c)
{
	u64 value;
	u32 dummy;

	if (c->extended_cpuid_level >= 0x80000008) {
		u32 ecx = cpuid_ecx(0x80000008);
		u32 bits;

		c->x86_max_cores = (u16)((ecx & 0xff) + 1);
		/* Core-id bits; 0 means "as many as the core count needs". */
		bits = (ecx >> 12) & 0xf;
		if (!bits)
			while ((1u << bits) < c->x86_max_cores)
				bits++;
		c->x86_coreid_bits = (u8)bits;
	}

	if (c->x86 >= 0xf)
		set_cpu_cap(c, X86_FEATURE_K8);

	(void)rdmsr_safe(MSR_AMD64_PATCH_LEVEL, &c->microcode, &dummy);

	/* Invariant TSC. */
	if (c->x86_power & (1 << 8)) {
		set_cpu_cap(c, X86_FEATURE_CONSTANT_TSC);
		set_cpu_cap(c, X86_FEATURE_NONSTOP_TSC);
	}
	/* Accumulated power reporting. */
	if (c->x86_power & (1 << 12))
		set_cpu_cap(c, X86_FEATURE_ACC_POWER);

	set_cpu_cap(c, X86_FEATURE_SYSCALL32);

	/* Extended (8-bit) APIC ids: always on newer families; on families
	 * 0xf to 0x16 when the northbridge's link configuration enables
	 * them. */
	if (boot_cpu_has(X86_FEATURE_APIC)) {
		if (c->x86 > 0x16) {
			set_cpu_cap(c, X86_FEATURE_EXTD_APICID);
		} else if (c->x86 >= 0xf) {
			u32 val = read_pci_config(0, 24, 0, 0x68);

			if (((val >> 17) & 0x3) == 0x3)
				set_cpu_cap(c, X86_FEATURE_EXTD_APICID);
		}
	}

	set_cpu_cap(c, X86_FEATURE_VMMCALL);

	/* Erratum 793: a locked access may hang early Jaguar cores. */
	if (c->x86 == 0x16 && c->x86_model <= 0xf)
		(void)msr_set_bit(MSR_AMD64_LS_CFG, 15);

	if (cpu_has_amd_erratum(c, amd_erratum_400))
		set_cpu_bug(c, X86_BUG_AMD_E400);

	early_detect_mem_encrypt(c);

	/* Firmware may hide the topology extensions these models have. */
	if (c->x86 == 0x15 && c->x86_model >= 0x10 && c->x86_model <= 0x6f &&
	    !cpu_has(c, X86_FEATURE_TOPOEXT)) {
		(void)msr_set_bit(MSR_AMD64_TOPOEXT_CTL, 54);
		if (!rdmsrl_safe(MSR_AMD64_TOPOEXT_CTL, &value) && (value & (1ULL << 54))) {
			set_cpu_cap(c, X86_FEATURE_TOPOEXT);
			pr_info_once(FW_INFO "CPU: Re-enabling disabled Topology Extensions Support.\n");
		}
	}

	if (cpu_has(c, X86_FEATURE_TOPOEXT))
		smp_num_siblings = (int)(((cpuid_ebx(0x8000001e) >> 8) & 0xff) + 1);
}

static void bsp_init_amd(struct cpuinfo_x86 *c)
{
	if (c->x86 >= 0xf) {
		u64 tseg;

		/* The SMM region's page must not share a large page with
		 * ordinary memory: the different memory types would clash. */
		if (!rdmsrl_safe(MSR_K8_TSEG_ADDR, &tseg)) {
			unsigned long pfn = (unsigned long)(tseg >> PAGE_SHIFT);

			pr_debug("tseg: %010llx\n", tseg);
			if (pfn_range_is_mapped(pfn, pfn + 1))
				(void)set_memory_4k((unsigned long)__va(tseg), 1);
		}
	}

	if (cpu_has(c, X86_FEATURE_CONSTANT_TSC)) {
		if (c->x86 > 0x10 || (c->x86 == 0x10 && c->x86_model >= 0x2)) {
			u64 val;

			rdmsrl(MSR_K7_HWCR, val);
			if (!(val & (1ULL << MSR_K7_HWCR_TSC_P0_BIT)))
				pr_warn(FW_BUG "TSC doesn't count with P0 frequency!\n");
		}
	}

	/* Bulldozer's instruction cache aliases mappings that differ in the
	 * bits above the page offset: align them for every task. */
	if (c->x86 == 0x15) {
		u32 cpuid_edx_5 = cpuid_edx(0x80000005);
		u32 assoc = (cpuid_edx_5 >> 16) & 0xff;

		if (assoc) {
			unsigned long upper = ((cpuid_edx_5 >> 24) << 10) / assoc;

			va_align.mask = (upper - 1) & PAGE_MASK;
			va_align.flags = ALIGN_VA_32 | ALIGN_VA_64;
			va_align.bits = get_random_u32() & va_align.mask;
		}
	}

	if (cpu_has(c, X86_FEATURE_MWAITX))
		use_mwaitx_delay();

	if (boot_cpu_has(X86_FEATURE_TOPOEXT)) {
		u32 ecx = cpuid_ecx(0x8000001e);

		nodes_per_socket = ((ecx >> 8) & 7) + 1;
	} else if (boot_cpu_has(X86_FEATURE_NODEID_MSR)) {
		u64 value;

		rdmsrl(MSR_FAM10H_NODE_ID, value);
		nodes_per_socket = (u32)(((value >> 3) & 7) + 1);
	}

	/* Store-bypass control through the load-store configuration, where
	 * the speculation-control MSR cannot do it. */
	if (!boot_cpu_has(X86_FEATURE_AMD_SSBD) && !boot_cpu_has(X86_FEATURE_VIRT_SSBD) &&
	    c->x86 >= 0x15 && c->x86 <= 0x17) {
		unsigned int bit;

		switch (c->x86) {
		case 0x15:
			bit = 54;
			break;
		case 0x16:
			bit = 33;
			break;
		default:
			bit = 10;
			break;
		}
		if (!rdmsrl_safe(MSR_AMD64_LS_CFG, &x86_amd_ls_cfg_base)) {
			setup_force_cpu_cap(X86_FEATURE_LS_CFG_SSBD);
			setup_force_cpu_cap(X86_FEATURE_SSBD);
			x86_amd_ls_cfg_ssbd_mask = 1ULL << bit;
		}
	}
}

/* --- Full set-up --- */

/* Core id and package from the APIC id. */
static void amd_detect_cmp(struct cpuinfo_x86 *c)
{
	unsigned int bits = c->x86_coreid_bits;
	int cpu = smp_processor_id();

	c->cpu_core_id = (u16)(c->initial_apicid & ((1u << bits) - 1));
	c->phys_proc_id = (u16)(c->initial_apicid >> bits);
	/* Without better information the package shares one cache. */
	per_cpu(cpu_llc_id, cpu) = c->phys_proc_id;
}

static void amd_get_topology(struct cpuinfo_x86 *c)
{
	int cpu = smp_processor_id();
	u8 node_id;

	if (boot_cpu_has(X86_FEATURE_TOPOEXT)) {
		u32 eax, ebx, ecx, edx;

		cpuid(0x8000001e, &eax, &ebx, &ecx, &edx);
		node_id = (u8)(ecx & 0xff);

		if (c->x86 == 0x15)
			c->cu_id = (u8)(ebx & 0xff);

		if (c->x86 >= 0x17) {
			c->cpu_core_id = (u16)(ebx & 0xff);
			if (smp_num_siblings > 1)
				c->x86_max_cores = (u16)(c->x86_max_cores / smp_num_siblings);
		}

		if (!detect_extended_topology(c))
			c->x86_coreid_bits = (u8)order_base_2(c->x86_max_cores);

		cacheinfo_amd_init_llc_id(c, cpu, node_id);
	} else if (cpu_has(c, X86_FEATURE_NODEID_MSR)) {
		u64 value;

		rdmsrl(MSR_FAM10H_NODE_ID, value);
		node_id = (u8)(value & 7);
		per_cpu(cpu_llc_id, cpu) = node_id;
	} else {
		return;
	}

	if (nodes_per_socket > 1) {
		set_cpu_cap(c, X86_FEATURE_AMD_DCM);
		/* Core ids restart in every node of these families. */
		if (c->x86 <= 0x16) {
			u32 cus_per_node = c->x86_max_cores / nodes_per_socket;

			if (cus_per_node)
				c->cpu_core_id = (u16)(c->cpu_core_id % cus_per_node);
		}
	}
}

static void init_amd_k8(struct cpuinfo_x86 *c)
{
	u32 level = cpuid_eax(1);
	u64 value;

	/* Revisions where REP MOVS/STOS are fast. */
	if ((level >= 0x0f48 && level <= 0x0f4f) || level > 0x0f57)
		set_cpu_cap(c, X86_FEATURE_REP_GOOD);

	/* Early K8 report LAHF/SAHF in long mode without having them. */
	if (c->x86_model < 0x14 && cpu_has(c, X86_FEATURE_LAHF_LM)) {
		clear_cpu_cap(c, X86_FEATURE_LAHF_LM);
		if (!rdmsrl_amd_safe(MSR_K8_FEATURE_CTL, &value)) {
			value &= ~(1ULL << 32);
			(void)wrmsrl_amd_safe(MSR_K8_FEATURE_CTL, value);
		}
	}

	if (!c->x86_model_id[0])
		strcpy(c->x86_model_id, "Hammer");

	/* The TLB flush filter may drop needed flushes. */
	(void)msr_set_bit(MSR_K7_HWCR, MSR_K7_HWCR_TLBFF_DIS_BIT);

	set_cpu_bug(c, X86_BUG_SWAPGS_FENCE);
}

static void init_amd_gh(struct cpuinfo_x86 *c)
{
	/* Temporary: the boot processor's MMCONFIG check against DMI joins
	 * here with the PCI code. */

	/* Family 0x10 GART table walks report spurious machine checks. */
	(void)msr_set_bit(MSR_AMD64_MC4_MASK, 10);
	/* Clearing this bit makes a needed work-around of the bus unit
	 * effective. */
	(void)msr_clear_bit(MSR_AMD64_BU_CFG2, 24);

	if (cpu_has_amd_erratum(c, amd_erratum_383))
		set_cpu_bug(c, X86_BUG_TLB_MMATCH);
}

static void init_amd_ln(struct cpuinfo_x86 *c)
{
	/* Erratum 665: integer divide may hang. */
	(void)msr_set_bit(MSR_AMD64_DE_CFG, 31);
}

static void init_amd_bd(struct cpuinfo_x86 *c)
{
	u64 value;

	/* The instruction-cache way filter costs performance on these
	 * models: turn it off where firmware left it on. */
	if (c->x86_model >= 0x02 && c->x86_model < 0x20) {
		if (!rdmsrl_safe(MSR_F15H_IC_CFG, &value) && !(value & 0x1e)) {
			value |= 0x1e;
			(void)wrmsrl_safe(MSR_F15H_IC_CFG, value);
		}
	}
	clear_rdrand_cpuid_bit(c);
}

static void init_amd_zn(struct cpuinfo_x86 *c)
{
	set_cpu_cap(c, X86_FEATURE_ZEN);

	/* Core performance boost exists on every Zen even where CPUID does
	 * not say so; a hypervisor's word is taken as it is. */
	if (!cpu_has(c, X86_FEATURE_HYPERVISOR) && !cpu_has(c, X86_FEATURE_CPB))
		set_cpu_cap(c, X86_FEATURE_CPB);
}

static bool cpu_has_zenbleed_microcode(void)
{
	u32 good_rev;

	switch (boot_cpu_data.x86_model) {
	case 0x30 ... 0x3f:
		good_rev = 0x0830107a;
		break;
	case 0x60 ... 0x67:
		good_rev = 0x0860010b;
		break;
	case 0x68 ... 0x6f:
		good_rev = 0x08608105;
		break;
	case 0x70 ... 0x7f:
		good_rev = 0x08701032;
		break;
	case 0xa0 ... 0xaf:
		good_rev = 0x08a00008;
		break;
	default:
		return false;
	}
	return boot_cpu_data.microcode >= good_rev;
}

static void zenbleed_check(struct cpuinfo_x86 *c)
{
	if (!cpu_has_amd_erratum(c, amd_zenbleed))
		return;
	if (cpu_has(c, X86_FEATURE_HYPERVISOR))
		return;
	if (!cpu_has(c, X86_FEATURE_AVX))
		return;

	if (!cpu_has_zenbleed_microcode()) {
		pr_notice_once("Zenbleed: please update your microcode for the most optimal fix\n");
		(void)msr_set_bit(MSR_AMD64_DE_CFG, MSR_AMD64_DE_CFG_ZEN2_FP_BACKUP_FIX_BIT);
	} else {
		(void)msr_clear_bit(MSR_AMD64_DE_CFG, MSR_AMD64_DE_CFG_ZEN2_FP_BACKUP_FIX_BIT);
	}
}

static void init_amd(struct cpuinfo_x86 *c)
{
	u64 value;

	early_init_amd(c);

	/* Bit 31 of CPUID 1 EDX is reserved on AMD ("pbe" elsewhere). */
	clear_cpu_cap(c, 0 * 32 + 31);

	if (c->x86 >= 0x10)
		set_cpu_cap(c, X86_FEATURE_REP_GOOD);

	/* Temporary: the local APIC's own id register is read here once the
	 * APIC driver exists; until then the id CPUID reports stands in. */
	c->apicid = c->initial_apicid;

	switch (c->x86) {
	case 0xf:
		init_amd_k8(c);
		break;
	case 0x10:
		init_amd_gh(c);
		break;
	case 0x12:
		init_amd_ln(c);
		break;
	case 0x15:
		init_amd_bd(c);
		break;
	case 0x16:
		clear_rdrand_cpuid_bit(c);
		break;
	case 0x17:
		init_amd_zn(c);
		break;
	}

	/* FXSAVE leaves the last exception pointers of an earlier task
	 * visible unless the processor says it clears them. */
	if (c->x86 >= 6 && !cpu_has(c, X86_FEATURE_XSAVEERPTR))
		set_cpu_bug(c, X86_BUG_FXSAVE_LEAK);

	cpu_detect_cache_sizes(c);

	amd_detect_cmp(c);
	amd_get_topology(c);

	/* Temporary: the processor's NUMA node is chosen here once the NUMA
	 * set-up exists; until then every processor is on node 0. */

	init_amd_cacheinfo(c);

	/* Make LFENCE dispatch-serializing so that it orders RDTSC; where the
	 * setting does not stick, MFENCE does the ordering. */
	(void)msr_set_bit(MSR_AMD64_DE_CFG, MSR_AMD64_DE_CFG_LFENCE_SERIALIZE_BIT);
	if (!rdmsrl_safe(MSR_AMD64_DE_CFG, &value) &&
	    (value & (1ULL << MSR_AMD64_DE_CFG_LFENCE_SERIALIZE_BIT)))
		set_cpu_cap(c, X86_FEATURE_LFENCE_RDTSC);
	else
		set_cpu_cap(c, X86_FEATURE_MFENCE_RDTSC);

	/* The APIC timer keeps running in deep C-states from family 0x12. */
	if (c->x86 > 0x11)
		set_cpu_cap(c, X86_FEATURE_ARAT);

	/* PREFETCHW exists on every 64-bit AMD processor. */
	if (!cpu_has(c, X86_FEATURE_3DNOWPREFETCH))
		set_cpu_cap(c, X86_FEATURE_3DNOWPREFETCH);

	/* SYSRET leaves SS attributes that a later IRET would fault on;
	 * Xen's own return path handles it. */
	if (!cpu_has(c, X86_FEATURE_XENPV))
		set_cpu_bug(c, X86_BUG_SYSRET_SS_ATTRS);

	if (cpu_has(c, X86_FEATURE_IRPERF) && !cpu_has_amd_erratum(c, amd_erratum_1054))
		(void)msr_set_bit(MSR_K7_HWCR, MSR_K7_HWCR_IRPERF_EN_BIT);

	check_null_seg_clears_base(c);

	zenbleed_check(c);
}

static void cpu_detect_tlb_amd(struct cpuinfo_x86 *c)
{
	u32 ebx, eax, ecx, edx;
	u32 mask = 0xfff;

	if (c->x86 < 0xf)
		return;
	if (c->extended_cpuid_level < 0x80000006)
		return;

	cpuid(0x80000006, &eax, &ebx, &ecx, &edx);
	tlb_lld_4k = (u16)((ebx >> 16) & mask);
	tlb_lli_4k = (u16)(ebx & mask);

	/* K8 keeps its 2 MB TLB sizes in the L1 leaf, 8 bits wide. */
	if (c->x86 == 0xf) {
		cpuid(0x80000005, &eax, &ebx, &ecx, &edx);
		mask = 0xff;
	}

	if (!((eax >> 16) & mask))
		tlb_lld_2m = (u16)((cpuid_eax(0x80000005) >> 16) & 0xff);
	else
		tlb_lld_2m = (u16)((eax >> 16) & mask);
	/* A 4 MB page takes two 2 MB entries. */
	tlb_lld_4m = tlb_lld_2m >> 1;

	if (!(eax & mask)) {
		if (c->x86 == 0x15 && c->x86_model <= 0x1f) {
			tlb_lli_2m = 1024;
		} else {
			cpuid(0x80000005, &eax, &ebx, &ecx, &edx);
			tlb_lli_2m = (u16)(eax & 0xff);
		}
	} else {
		tlb_lli_2m = (u16)(eax & mask);
	}
	tlb_lli_4m = tlb_lli_2m >> 1;
}

extern "C" const struct cpu_dev amd_cpu_dev = {
	.c_vendor = "AMD",
	.c_ident = { "AuthenticAMD" },
	.c_early_init = early_init_amd,
	.c_bsp_init = bsp_init_amd,
	.c_init = init_amd,
	.c_detect_tlb = cpu_detect_tlb_amd,
	.c_x86_vendor = X86_VENDOR_AMD,
};

/* --- Helpers for other subsystems --- */

extern "C" void clear_rdrand_cpuid_bit(struct cpuinfo_x86 *c)
{
	/* Some firmware fails to restore RDRAND after suspend; the processor
	 * can hide it from CPUID instead. */
	if (!(cpuid_ecx(1) & (1u << 30)) || rdrand_force)
		return;

	(void)msr_clear_bit(MSR_AMD64_CPUID_FN_1, 62);

	/* A hypervisor may ignore the request. */
	if (cpuid_ecx(1) & (1u << 30)) {
		pr_info_once("BIOS may not properly restore RDRAND after suspend, but hypervisor does not support hiding RDRAND via CPUID.\n");
		return;
	}

	clear_cpu_cap(c, X86_FEATURE_RDRAND);
	pr_info_once("BIOS may not properly restore RDRAND after suspend, hiding RDRAND via CPUID. Use rdrand=force to reenable.\n");
}

static int __init rdrand_cmdline(char *str)
{
	if (!str || strcmp(str, "force"))
		return -EINVAL;
	rdrand_force = true;
	return 0;
}
early_param("rdrand", rdrand_cmdline);

extern "C" void amd_check_microcode(void)
{
	/* Temporary: with one processor running, "every processor" is this
	 * one; the cross-processor call takes over with SMP bring-up. */
	zenbleed_check(&boot_cpu_data);
}

extern "C" u16 amd_get_nb_id(int cpu)
{
	return per_cpu(cpu_llc_id, cpu);
}

extern "C" u32 amd_get_nodes_per_socket(void)
{
	return nodes_per_socket;
}

/* Address masks of the debug registers: hardware breakpoints that match
 * a whole range. */
extern "C" void set_dr_addr_mask(unsigned long mask, int dr)
{
	static const unsigned int msrs[] = {
		MSR_AMD64_DR0_ADDR_MASK,
		MSR_AMD64_DR1_ADDR_MASK,
		MSR_AMD64_DR2_ADDR_MASK,
		MSR_AMD64_DR3_ADDR_MASK,
	};

	if (!boot_cpu_has(X86_FEATURE_BPEXT))
		return;
	if (dr < 0 || dr > 3)
		return;
	wrmsrl(msrs[dr], mask);
}
