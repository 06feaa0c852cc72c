/* Intel processors: errata, microcode blacklists, MSR-reported features,
 * virtualization sub-features, memory encryption, TLB sizes and the TSX
 * control chosen at boot. */
#include <asm/cpufeature.h>
#include <asm/msr.h>
#include <asm/nospec-branch.h>
#include <asm/processor.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/log2.h>
#include <tarel/percpu-defs.h>
#include <tarel/printk.h>
#include <tarel/string.h>

#include "cpu.h"

extern "C" {
/* Set by "intel-skd-046-workaround=disable": keep MPX without SMEP. */
int forcempx;
/* The value written to MSR_MISC_FEATURES_ENABLES, for the context-switch
 * code that toggles CPUID faulting per task. */
DEFINE_PER_CPU(u64, msr_misc_features_shadow);
/* The second word of ELF hardware capabilities given to programs. */
extern u32 elf_hwcap2;
}

static bool ring3mwait_disabled __read_mostly;

/* Bit 0 of the second ELF capability word: ring-3 MONITOR/MWAIT. */
#define HWCAP2_RING3MWAIT (1u << 0)

static int __init forcempx_setup(char *arg)
{
	forcempx = 1;
	return 1;
}
__setup("intel-skd-046-workaround=disable", forcempx_setup);

static int __init ring3mwait_disable(char *arg)
{
	ring3mwait_disabled = true;
	return 1;
}
__setup("ring3mwait=disable", ring3mwait_disable);

extern "C" void check_mpx_erratum(struct cpuinfo_x86 *c)
{
	if (forcempx)
		return;
	/* Without SMEP, the MPX bound-table walk can be steered by user
	 * memory on affected processors. */
	if (cpu_has(c, X86_FEATURE_MPX) && !cpu_has(c, X86_FEATURE_SMEP)) {
		setup_clear_cpu_cap(X86_FEATURE_MPX);
		pr_warn("x86/mpx: Disabling MPX since SMEP not present\n");
	}
}

/* Microcode revisions known to break speculation control: a processor of
 * this model and stepping running this revision or an older one. */
struct sku_microcode {
	u8 model;
	u8 stepping;
	u32 microcode;
};

static const struct sku_microcode spectre_bad_microcodes[] = {
	{ 0x9e, 0x0b, 0x80 },
	{ 0x9e, 0x0a, 0x80 },
	{ 0x9e, 0x09, 0x80 },
	{ 0x8e, 0x0a, 0x80 },
	{ 0x8e, 0x09, 0x80 },
	{ 0x55, 0x03, 0x0100013e },
	{ 0x55, 0x04, 0x0200003c },
	{ 0x3d, 0x04, 0x28 },
	{ 0x47, 0x01, 0x1b },
	{ 0x56, 0x02, 0x14 },
	{ 0x56, 0x03, 0x07000011 },
	{ 0x4f, 0x01, 0x0b000025 },
	{ 0x45, 0x01, 0x21 },
	{ 0x46, 0x01, 0x18 },
	{ 0x3c, 0x03, 0x23 },
	{ 0x3f, 0x02, 0x3b },
	{ 0x3f, 0x04, 0x10 },
	{ 0x3e, 0x04, 0x42a },
	{ 0x2d, 0x06, 0x61b },
	{ 0x2d, 0x07, 0x712 },
};

static bool bad_spectre_microcode(struct cpuinfo_x86 *c)
{
	/* A hypervisor reports a revision of its own choosing. */
	if (cpu_has(c, X86_FEATURE_HYPERVISOR))
		return false;
	if (c->x86 != 6)
		return false;

	for (const sku_microcode &m : spectre_bad_microcodes) {
		if (c->x86_model == m.model && c->x86_stepping == m.stepping)
			return c->microcode <= m.microcode;
	}
	return false;
}

/* The loaded microcode revision: writing 0 and executing CPUID 1 makes
 * the processor store it in the upper half of the signature MSR. */
static u32 intel_get_microcode_revision(void)
{
	u32 eax, ebx, ecx, edx;
	u64 rev;

	(void)wrmsrl_safe(MSR_IA32_BIOS_SIGN_ID, 0);
	cpuid(1, &eax, &ebx, &ecx, &edx);
	if (rdmsrl_safe(MSR_IA32_BIOS_SIGN_ID, &rev))
		return 0;
	return (u32)(rev >> 32);
}

/* Clears one bit of an MSR; 1 when it was set, 0 when it was clear, or
 * a negative errno when the register cannot be read or written. */
static int msr_clear_bit(unsigned int msr, int bit)
{
	u64 val;
	int err = rdmsrl_safe(msr, &val);

	if (err)
		return err;
	if (!(val & (1ULL << bit)))
		return 0;
	err = wrmsrl_safe(msr, val & ~(1ULL << bit));
	return err ? err : 1;
}

static void early_init_intel(struct cpuinfo_x86 *c)
{
	u64 misc_enable;

	/* Firmware may cap the reported basic leaves for old operating
	 * systems; lift the cap and read the words again. */
	if (c->x86 > 6 || (c->x86 == 6 && c->x86_model >= 0xd)) {
		if (msr_clear_bit(MSR_IA32_MISC_ENABLE, MSR_IA32_MISC_ENABLE_LIMIT_CPUID_BIT) > 0) {
			c->cpuid_level = (int)cpuid_eax(0);
			get_cpu_cap(c);
		}
	}

	if ((c->x86 == 0xf && c->x86_model >= 0x03) || (c->x86 == 0x6 && c->x86_model >= 0x0e))
		set_cpu_cap(c, X86_FEATURE_CONSTANT_TSC);

	if (c->x86 >= 6 && !cpu_has(c, X86_FEATURE_IA64))
		c->microcode = intel_get_microcode_revision();

	if ((cpu_has(c, X86_FEATURE_SPEC_CTRL) || cpu_has(c, X86_FEATURE_INTEL_STIBP) ||
	     cpu_has(c, X86_FEATURE_IBRS) || cpu_has(c, X86_FEATURE_IBPB) ||
	     cpu_has(c, X86_FEATURE_STIBP)) &&
	    bad_spectre_microcode(c)) {
		pr_warn("Intel Spectre v2 broken microcode detected; disabling Speculation Control\n");
		setup_clear_cpu_cap(X86_FEATURE_IBRS);
		setup_clear_cpu_cap(X86_FEATURE_IBPB);
		setup_clear_cpu_cap(X86_FEATURE_STIBP);
		setup_clear_cpu_cap(X86_FEATURE_SPEC_CTRL);
		setup_clear_cpu_cap(X86_FEATURE_MSR_SPEC_CTRL);
		setup_clear_cpu_cap(X86_FEATURE_INTEL_STIBP);
		setup_clear_cpu_cap(X86_FEATURE_SSBD);
		setup_clear_cpu_cap(X86_FEATURE_SPEC_CTRL_SSBD);
	}

	/* Early Atom steppings corrupt large-page mappings without the
	 * updated microcode. */
	if (c->x86 == 6 && c->x86_model == 0x1c && c->x86_stepping <= 2 && c->microcode < 0x20e) {
		pr_warn("Atom PSE erratum detected, BIOS microcode update recommended\n");
		clear_cpu_cap(c, X86_FEATURE_PSE);
	}

	set_cpu_cap(c, X86_FEATURE_SYSENTER32);

	/* These steppings report 40 physical bits but decode only 36. */
	if (c->x86 == 15 && c->x86_model == 3 && (c->x86_stepping == 3 || c->x86_stepping == 4))
		c->x86_phys_bits = 36;

	/* Invariant TSC: constant rate in every P-, C- and T-state. */
	if (c->x86_power & (1 << 8)) {
		set_cpu_cap(c, X86_FEATURE_CONSTANT_TSC);
		set_cpu_cap(c, X86_FEATURE_NONSTOP_TSC);
	}

	/* These Atoms keep the TSC running in S3. */
	if (c->x86 == 6 && (c->x86_model == 0x27 || c->x86_model == 0x35 || c->x86_model == 0x4a))
		set_cpu_cap(c, X86_FEATURE_NONSTOP_TSC_S3);

	/* PAT is unreliable before the Core 2 generation. */
	if (c->x86 == 6 && c->x86_model < 15)
		clear_cpu_cap(c, X86_FEATURE_PAT);

	/* Without fast strings, REP MOVS/STOS are slow: use the plain
	 * loops. */
	if (c->x86 > 6 || (c->x86 == 6 && c->x86_model >= 0xd)) {
		if (!rdmsrl_safe(MSR_IA32_MISC_ENABLE, &misc_enable) &&
		    !(misc_enable & (1ULL << MSR_IA32_MISC_ENABLE_FAST_STRING_BIT))) {
			pr_info("Disabled fast string operations\n");
			setup_clear_cpu_cap(X86_FEATURE_REP_GOOD);
			setup_clear_cpu_cap(X86_FEATURE_ERMS);
		}
	}

	/* A Pentium erratum: PGE reported but broken. */
	if (c->x86 == 5 && c->x86_model == 9) {
		pr_info("Disabling PGE capability bit\n");
		setup_clear_cpu_cap(X86_FEATURE_PGE);
	}

	/* With HT, the APIC-id bits that number logical processors. */
	if (c->cpuid_level >= 0x00000001) {
		u32 eax, ebx, ecx, edx;

		cpuid(0x00000001, &eax, &ebx, &ecx, &edx);
		if (edx & (1u << 28))
			c->x86_coreid_bits = (u8)order_base_2((ebx >> 16) & 0xff);
	}

	check_mpx_erratum(c);

	if (detect_extended_topology_early(c) < 0)
		detect_ht_early(c);
}

/* VMX capabilities, from the VMX capability MSRs. */
#define X86_VMX_FEATURE_PROC_CTLS_TPR_SHADOW 0x00200000
#define X86_VMX_FEATURE_PROC_CTLS_VNMI 0x00400000
#define X86_VMX_FEATURE_PROC_CTLS_2ND_CTLS 0x80000000
#define X86_VMX_FEATURE_PROC_CTLS2_VIRT_APIC 0x00000001
#define X86_VMX_FEATURE_PROC_CTLS2_EPT 0x00000002
#define X86_VMX_FEATURE_PROC_CTLS2_VPID 0x00000020
#define X86_VMX_FEATURE_EPT_CAP_AD 0x00200000

static void detect_vmx_virtcap(struct cpuinfo_x86 *c)
{
	u32 low, high, msr_ctl, msr_ctl2;

	clear_cpu_cap(c, X86_FEATURE_TPR_SHADOW);
	clear_cpu_cap(c, X86_FEATURE_VNMI);
	clear_cpu_cap(c, X86_FEATURE_FLEXPRIORITY);
	clear_cpu_cap(c, X86_FEATURE_EPT);
	clear_cpu_cap(c, X86_FEATURE_VPID);
	clear_cpu_cap(c, X86_FEATURE_EPT_AD);

	/* Either half may carry the allowed setting. */
	rdmsr(MSR_IA32_VMX_PROCBASED_CTLS, low, high);
	msr_ctl = high | low;
	if (msr_ctl & X86_VMX_FEATURE_PROC_CTLS_TPR_SHADOW)
		set_cpu_cap(c, X86_FEATURE_TPR_SHADOW);
	if (msr_ctl & X86_VMX_FEATURE_PROC_CTLS_VNMI)
		set_cpu_cap(c, X86_FEATURE_VNMI);
	if (!(msr_ctl & X86_VMX_FEATURE_PROC_CTLS_2ND_CTLS))
		return;

	rdmsr(MSR_IA32_VMX_PROCBASED_CTLS2, low, high);
	msr_ctl2 = high | low;
	if ((msr_ctl2 & X86_VMX_FEATURE_PROC_CTLS2_VIRT_APIC) &&
	    (msr_ctl & X86_VMX_FEATURE_PROC_CTLS_TPR_SHADOW))
		set_cpu_cap(c, X86_FEATURE_FLEXPRIORITY);
	if (msr_ctl2 & X86_VMX_FEATURE_PROC_CTLS2_EPT) {
		set_cpu_cap(c, X86_FEATURE_EPT);
		rdmsr(MSR_IA32_VMX_EPT_VPID_CAP, low, high);
		if (low & X86_VMX_FEATURE_EPT_CAP_AD)
			set_cpu_cap(c, X86_FEATURE_EPT_AD);
	}
	if (msr_ctl2 & X86_VMX_FEATURE_PROC_CTLS2_VPID)
		set_cpu_cap(c, X86_FEATURE_VPID);
}

/* Total memory encryption, as the firmware activated it. */
#define TME_ACTIVATE_LOCKED(x) ((x) & 0x1)
#define TME_ACTIVATE_ENABLED(x) ((x) & 0x2)
#define TME_ACTIVATE_POLICY(x) (((x) >> 4) & 0xf)
#define TME_ACTIVATE_KEYID_BITS(x) (((x) >> 32) & 0xf)
#define TME_ACTIVATE_CRYPTO_ALGS(x) (((x) >> 48) & 0xffff)
#define TME_ACTIVATE_CRYPTO_AES_XTS_128 1

enum mktme_status_values {
	MKTME_ENABLED = 0,
	MKTME_DISABLED = 1,
	MKTME_UNINITIALIZED = 2,
};

extern "C" {
int mktme_status = MKTME_UNINITIALIZED;
}
/* The boot processor's activation value: every processor must match. */
static u64 tme_activate_cpu0;

static void detect_tme(struct cpuinfo_x86 *c)
{
	u64 tme_activate, tme_policy, tme_crypto_algs;
	int keyid_bits, nr_keyids;

	rdmsrl(MSR_IA32_TME_ACTIVATE, tme_activate);

	if (mktme_status != MKTME_UNINITIALIZED) {
		if (tme_activate != tme_activate_cpu0) {
			pr_err_once("x86/tme: configuration is inconsistent between CPUs\n");
			pr_err_once("x86/tme: MKTME is not usable\n");
			mktme_status = MKTME_DISABLED;
			/* Go on: the key-id bits still narrow the addresses. */
		}
	} else {
		tme_activate_cpu0 = tme_activate;
	}

	if (!TME_ACTIVATE_LOCKED(tme_activate) || !TME_ACTIVATE_ENABLED(tme_activate)) {
		pr_info_once("x86/tme: not enabled by BIOS\n");
		mktme_status = MKTME_DISABLED;
		return;
	}

	if (mktme_status == MKTME_UNINITIALIZED) {
		pr_info("x86/tme: enabled by BIOS\n");

		tme_policy = TME_ACTIVATE_POLICY(tme_activate);
		if (tme_policy)
			pr_warn("x86/tme: Unknown policy is active: %#llx\n", tme_policy);

		tme_crypto_algs = TME_ACTIVATE_CRYPTO_ALGS(tme_activate);
		if (!(tme_crypto_algs & TME_ACTIVATE_CRYPTO_AES_XTS_128)) {
			pr_err("x86/mktme: No known encryption algorithm is supported: %#llx\n",
			       tme_crypto_algs);
			mktme_status = MKTME_DISABLED;
		}
	}

	keyid_bits = (int)TME_ACTIVATE_KEYID_BITS(tme_activate);
	nr_keyids = (1 << keyid_bits) - 1;
	if (nr_keyids) {
		pr_info_once("x86/mktme: enabled by BIOS\n");
		pr_info_once("x86/mktme: %d KeyIDs available\n", nr_keyids);
	} else {
		pr_info_once("x86/mktme: disabled by BIOS\n");
	}

	if (mktme_status == MKTME_UNINITIALIZED)
		mktme_status = MKTME_ENABLED;

	/* The top physical-address bits carry the key id. */
	c->x86_phys_bits = (u8)(c->x86_phys_bits - keyid_bits);
}

/* Firmware that leaves the energy bias at "performance" wastes power for
 * nothing the kernel asked for: move it to "normal". */
static void init_intel_energy_perf(struct cpuinfo_x86 *c)
{
	u64 epb;

	if (!cpu_has(c, X86_FEATURE_EPB))
		return;

	if (rdmsrl_safe(MSR_IA32_ENERGY_PERF_BIAS, &epb))
		return;
	if ((epb & 0xf) != ENERGY_PERF_BIAS_PERFORMANCE)
		return;

	pr_warn_once("ENERGY_PERF_BIAS: Set to 'normal', was 'performance'\n");
	pr_warn_once("ENERGY_PERF_BIAS: View and update with x86_energy_perf_policy(8)\n");
	epb = (epb & ~0xfULL) | ENERGY_PERF_BIAS_NORMAL;
	(void)wrmsrl_safe(MSR_IA32_ENERGY_PERF_BIAS, epb);
}

static void intel_bsp_resume(struct cpuinfo_x86 *c)
{
	/* Firmware may have reset the bias during suspend. */
	init_intel_energy_perf(c);
}

static void init_intel_misc_features(struct cpuinfo_x86 *c)
{
	u64 msr;

	if (rdmsrl_safe(MSR_MISC_FEATURES_ENABLES, &msr))
		return;

	this_cpu_write(msr_misc_features_shadow, 0);

	if (!rdmsrl_safe(MSR_PLATFORM_INFO, &msr) &&
	    (msr & (1ULL << MSR_PLATFORM_INFO_CPUID_FAULT_BIT)))
		set_cpu_cap(c, X86_FEATURE_CPUID_FAULT);

	/* Xeon Phi lets user space use MONITOR/MWAIT when enabled. */
	if (c->x86 == 6 && (c->x86_model == 0x57 || c->x86_model == 0x85) && !ring3mwait_disabled) {
		set_cpu_cap(c, X86_FEATURE_RING3MWAIT);
		this_cpu_write(msr_misc_features_shadow,
			       this_cpu_read(msr_misc_features_shadow) |
				       (1ULL << MSR_MISC_FEATURES_ENABLES_RING3MWAIT_BIT));
		if (c == &boot_cpu_data)
			elf_hwcap2 |= HWCAP2_RING3MWAIT;
	}

	(void)wrmsrl_safe(MSR_MISC_FEATURES_ENABLES, this_cpu_read(msr_misc_features_shadow));
}

static void init_intel(struct cpuinfo_x86 *c)
{
	early_init_intel(c);

	detect_extended_topology(c);
	if (!cpu_has(c, X86_FEATURE_XTOPOLOGY))
		detect_num_cpu_cores(c);

	init_intel_cacheinfo(c);

	if (c->cpuid_level > 9) {
		unsigned int eax = cpuid_eax(10);

		/* An architectural PMU version with more than one counter. */
		if ((eax & 0xff) && (((eax >> 8) & 0xff) > 1))
			set_cpu_cap(c, X86_FEATURE_ARCH_PERFMON);
	}

	/* LFENCE is serializing on every Intel processor. */
	set_cpu_cap(c, X86_FEATURE_LFENCE_RDTSC);

	if (boot_cpu_has(X86_FEATURE_DTS)) {
		u32 l1, l2;

		rdmsr(MSR_IA32_MISC_ENABLE, l1, l2);
		if (!(l1 & (1u << MSR_IA32_MISC_ENABLE_BTS_UNAVAIL_BIT)))
			set_cpu_cap(c, X86_FEATURE_BTS);
		if (!(l1 & (1u << MSR_IA32_MISC_ENABLE_PEBS_UNAVAIL_BIT)))
			set_cpu_cap(c, X86_FEATURE_PEBS);
	}

	/* MONITOR misses a wake-up write on these without a CLFLUSH first. */
	if (c->x86 == 6 && boot_cpu_has(X86_FEATURE_CLFLUSH) &&
	    (c->x86_model == 0x1d || c->x86_model == 0x2e || c->x86_model == 0x2f))
		set_cpu_bug(c, X86_BUG_CLFLUSH_MONITOR);

	/* Goldmont's MONITOR may miss wake-ups outright. */
	if (c->x86 == 6 && boot_cpu_has(X86_FEATURE_MONITOR) && c->x86_model == 0x5c)
		set_cpu_bug(c, X86_BUG_MONITOR);

	if (c->x86 == 6)
		set_cpu_cap(c, X86_FEATURE_REP_GOOD);
	if (c->x86 == 15)
		c->x86_cache_alignment = c->x86_clflush_size * 2;

	/* Temporary: the processor's NUMA node is recorded here once the NUMA
	 * set-up exists; until then every processor is on node 0. */

	if (cpu_has(c, X86_FEATURE_VMX))
		detect_vmx_virtcap(c);

	if (cpu_has(c, X86_FEATURE_TME))
		detect_tme(c);

	init_intel_energy_perf(c);

	init_intel_misc_features(c);

	if (tsx_ctrl_state == TSX_CTRL_ENABLE)
		tsx_enable();
	else if (tsx_ctrl_state == TSX_CTRL_DISABLE)
		tsx_disable();
}

/* CPUID leaf 2 descriptor types and the counters each raises. */
#define TLB_INST_4K 0x01
#define TLB_INST_4M 0x02
#define TLB_INST_2M_4M 0x03
#define TLB_INST_ALL 0x05
#define TLB_DATA_4K 0x11
#define TLB_DATA_4M 0x12
#define TLB_DATA_2M_4M 0x13
#define TLB_DATA_4K_4M 0x14
#define TLB_DATA_1G 0x16
#define TLB_DATA0_4K 0x21
#define TLB_DATA0_4M 0x22
#define TLB_DATA0_2M_4M 0x23
#define STLB_4K 0x41
#define STLB_4K_2M 0x42

struct _tlb_table {
	u8 descriptor;
	u8 tlb_type;
	u32 entries;
	char info[128];
};

static const struct _tlb_table intel_tlb_table[] = {
	{ 0x01, TLB_INST_4K, 32, " TLB_INST 4 KByte pages, 4-way set associative" },
	{ 0x02, TLB_INST_4M, 2, " TLB_INST 4 MByte pages, full associative" },
	{ 0x03, TLB_DATA_4K, 64, " TLB_DATA 4 KByte pages, 4-way set associative" },
	{ 0x04, TLB_DATA_4M, 8, " TLB_DATA 4 MByte pages, 4-way set associative" },
	{ 0x05, TLB_DATA_4M, 32, " TLB_DATA 4 MByte pages, 4-way set associative" },
	{ 0x0b, TLB_INST_4M, 4, " TLB_INST 4 MByte pages, 4-way set associative" },
	{ 0x4f, TLB_INST_4K, 32, " TLB_INST 4 KByte pages" },
	{ 0x50, TLB_INST_ALL, 64, " TLB_INST 4 KByte and 2-MByte or 4-MByte pages" },
	{ 0x51, TLB_INST_ALL, 128, " TLB_INST 4 KByte and 2-MByte or 4-MByte pages" },
	{ 0x52, TLB_INST_ALL, 256, " TLB_INST 4 KByte and 2-MByte or 4-MByte pages" },
	{ 0x55, TLB_INST_2M_4M, 7, " TLB_INST 2-MByte or 4-MByte pages, fully associative" },
	{ 0x56, TLB_DATA0_4M, 16, " TLB_DATA0 4 MByte pages, 4-way set associative" },
	{ 0x57, TLB_DATA0_4K, 16, " TLB_DATA0 4 KByte pages, 4-way associative" },
	{ 0x59, TLB_DATA0_4K, 16, " TLB_DATA0 4 KByte pages, fully associative" },
	{ 0x5a, TLB_DATA0_2M_4M, 32, " TLB_DATA0 2-MByte or 4 MByte pages, 4-way set associative" },
	{ 0x5b, TLB_DATA_4K_4M, 64, " TLB_DATA 4 KByte and 4 MByte pages" },
	{ 0x5c, TLB_DATA_4K_4M, 128, " TLB_DATA 4 KByte and 4 MByte pages" },
	{ 0x5d, TLB_DATA_4K_4M, 256, " TLB_DATA 4 KByte and 4 MByte pages" },
	{ 0x61, TLB_INST_4K, 48, " TLB_INST 4 KByte pages, full associative" },
	{ 0x63, TLB_DATA_1G, 4, " TLB_DATA 1 GByte pages, 4-way set associative" },
	{ 0x6b, TLB_DATA_4K, 256, " TLB_DATA 4 KByte pages, 8-way associative" },
	{ 0x6c, TLB_DATA_2M_4M, 128, " TLB_DATA 2 MByte or 4 MByte pages, 8-way associative" },
	{ 0x6d, TLB_DATA_1G, 16, " TLB_DATA 1 GByte pages, fully associative" },
	{ 0x76, TLB_INST_2M_4M, 8, " TLB_INST 2-MByte or 4-MByte pages, fully associative" },
	{ 0xb0, TLB_INST_4K, 128, " TLB_INST 4 KByte pages, 4-way set associative" },
	{ 0xb1, TLB_INST_2M_4M, 4, " TLB_INST 2M pages, 4-way, 8 entries or 4M pages, 4-way entries" },
	{ 0xb2, TLB_INST_4K, 64, " TLB_INST 4KByte pages, 4-way set associative" },
	{ 0xb3, TLB_DATA_4K, 128, " TLB_DATA 4 KByte pages, 4-way set associative" },
	{ 0xb4, TLB_DATA_4K, 256, " TLB_DATA 4 KByte pages, 4-way associative" },
	{ 0xb5, TLB_INST_4K, 64, " TLB_INST 4 KByte pages, 8-way set associative" },
	{ 0xb6, TLB_INST_4K, 128, " TLB_INST 4 KByte pages, 8-way set associative" },
	{ 0xba, TLB_DATA_4K, 64, " TLB_DATA 4 KByte pages, 4-way associative" },
	{ 0xc0, TLB_DATA_4K_4M, 8, " TLB_DATA 4 KByte and 4 MByte pages, 4-way associative" },
	{ 0xc1, STLB_4K_2M, 1024, " STLB 4 KByte and 2 MByte pages, 8-way associative" },
	{ 0xc2, TLB_DATA_2M_4M, 16, " TLB_DATA 2 MByte/4MByte pages, 4-way associative" },
	{ 0xca, STLB_4K, 512, " STLB 4 KByte pages, 4-way associative" },
	{ 0x00, 0, 0, "" },
};
static_assert(ARRAY_SIZE(intel_tlb_table) == 37, "36 descriptors and the end row");

/* Counters only grow: several descriptors may describe one level. */
static void raise_tlb(u16 *counter, u32 entries)
{
	if (*counter < entries)
		*counter = (u16)entries;
}

static void intel_tlb_lookup(u8 desc)
{
	const struct _tlb_table *t = intel_tlb_table;

	if (desc == 0)
		return;

	while (t->descriptor != desc && t->descriptor != 0)
		t++;
	if (t->tlb_type == 0)
		return;

	switch (t->tlb_type) {
	case STLB_4K:
		raise_tlb(&tlb_lli_4k, t->entries);
		raise_tlb(&tlb_lld_4k, t->entries);
		break;
	case STLB_4K_2M:
		raise_tlb(&tlb_lli_4k, t->entries);
		raise_tlb(&tlb_lld_4k, t->entries);
		raise_tlb(&tlb_lli_2m, t->entries);
		raise_tlb(&tlb_lld_2m, t->entries);
		raise_tlb(&tlb_lli_4m, t->entries);
		raise_tlb(&tlb_lld_4m, t->entries);
		break;
	case TLB_INST_ALL:
		raise_tlb(&tlb_lli_4k, t->entries);
		raise_tlb(&tlb_lli_2m, t->entries);
		raise_tlb(&tlb_lli_4m, t->entries);
		break;
	case TLB_INST_4K:
		raise_tlb(&tlb_lli_4k, t->entries);
		break;
	case TLB_INST_4M:
		raise_tlb(&tlb_lli_4m, t->entries);
		break;
	case TLB_INST_2M_4M:
		raise_tlb(&tlb_lli_2m, t->entries);
		raise_tlb(&tlb_lli_4m, t->entries);
		break;
	case TLB_DATA_4K:
	case TLB_DATA0_4K:
		raise_tlb(&tlb_lld_4k, t->entries);
		break;
	case TLB_DATA_4M:
	case TLB_DATA0_4M:
		raise_tlb(&tlb_lld_4m, t->entries);
		break;
	case TLB_DATA_2M_4M:
	case TLB_DATA0_2M_4M:
		raise_tlb(&tlb_lld_2m, t->entries);
		raise_tlb(&tlb_lld_4m, t->entries);
		break;
	case TLB_DATA_4K_4M:
		raise_tlb(&tlb_lld_4k, t->entries);
		raise_tlb(&tlb_lld_4m, t->entries);
		break;
	case TLB_DATA_1G:
		raise_tlb(&tlb_lld_1g, t->entries);
		break;
	}
}

static void intel_detect_tlb(struct cpuinfo_x86 *c)
{
	int n;

	if (c->cpuid_level < 2)
		return;

	/* The low byte of EAX: how many times leaf 2 must be read. */
	n = (int)(cpuid_eax(2) & 0xff);
	for (int i = 0; i < n; i++) {
		u32 regs[4];
		u8 desc[16];

		cpuid(2, &regs[0], &regs[1], &regs[2], &regs[3]);
		/* Bit 31 set: the register holds no descriptors. */
		for (u32 &r : regs)
			if (r & (1u << 31))
				r = 0;
		memcpy(desc, regs, sizeof(desc));

		/* Byte 0 is the count, not a descriptor. */
		for (int j = 1; j < 16; j++)
			intel_tlb_lookup(desc[j]);
	}
}

extern "C" const struct cpu_dev intel_cpu_dev = {
	.c_vendor = "Intel",
	.c_ident = { "GenuineIntel" },
	.c_early_init = early_init_intel,
	.c_init = init_intel,
	.c_detect_tlb = intel_detect_tlb,
	.c_bsp_resume = intel_bsp_resume,
	.c_x86_vendor = X86_VENDOR_INTEL,
};
