/* Which known processor flaws the boot processor has.
 *
 * Run once, from the early identification of the boot processor, before
 * any mitigation is chosen.  The decision combines a table of processors
 * known to be free of particular flaws, a table of processors known to
 * have particular flaws, and what IA32_ARCH_CAPABILITIES reports.  Every
 * bit set here is also forced on for each processor identified later. */
#include <asm/cpu_device_id.h>
#include <asm/cpufeature.h>
#include <asm/intel-family.h>
#include <asm/msr.h>
#include <asm/processor.h>
#include <asm/spec_ctrl.h>
#include <tarel/init.h>

#include "cpu.h"

/* cpu_vuln_whitelist flags. */
#define NO_SPECULATION (1UL << 0)   /* not_speculative */
#define NO_MELTDOWN (1UL << 1)
#define NO_SSB (1UL << 2)
#define NO_L1TF (1UL << 3)
#define NO_MDS (1UL << 4)
#define MSBDS_ONLY (1UL << 5)
#define NO_SWAPGS (1UL << 6)
#define NO_ITLB_MULTIHIT (1UL << 7)
#define NO_MMIO (1UL << 8)
#define NO_EIBRS_PBRSB (1UL << 9)

#define VULNWL(vendor, family, model, whitelist)                                 \
	X86_MATCH_VENDOR_FAM_MODEL(vendor, family, model, whitelist)
#define VULNWL_INTEL(model, whitelist) X86_MATCH_INTEL_FAM6_MODEL(model, whitelist)
#define VULNWL_AMD(family, whitelist) VULNWL(X86_VENDOR_AMD, family, X86_MODEL_ANY, whitelist)

static const struct x86_cpu_id cpu_vuln_whitelist[] __initconst = {
	VULNWL(X86_VENDOR_ANY, 4, X86_MODEL_ANY, NO_SPECULATION),
	VULNWL(X86_VENDOR_CENTAUR, 5, X86_MODEL_ANY, NO_SPECULATION),
	VULNWL(X86_VENDOR_INTEL, 5, X86_MODEL_ANY, NO_SPECULATION),
	/* Vendor 8 is a slot of no vendor this image drives. */
	VULNWL(8, 5, X86_MODEL_ANY, NO_SPECULATION),

	VULNWL_INTEL(TIGERLAKE, NO_MMIO),
	VULNWL_INTEL(TIGERLAKE_L, NO_MMIO),
	VULNWL_INTEL(ALDERLAKE, NO_MMIO),
	VULNWL_INTEL(ALDERLAKE_L, NO_MMIO),

	VULNWL_INTEL(ATOM_SALTWELL, NO_SPECULATION | NO_ITLB_MULTIHIT),
	VULNWL_INTEL(ATOM_SALTWELL_TABLET, NO_SPECULATION | NO_ITLB_MULTIHIT),
	VULNWL_INTEL(ATOM_SALTWELL_MID, NO_SPECULATION | NO_ITLB_MULTIHIT),
	VULNWL_INTEL(ATOM_BONNELL, NO_SPECULATION | NO_ITLB_MULTIHIT),
	VULNWL_INTEL(ATOM_BONNELL_MID, NO_SPECULATION | NO_ITLB_MULTIHIT),

	VULNWL_INTEL(ATOM_SILVERMONT, NO_SSB | NO_L1TF | MSBDS_ONLY | NO_SWAPGS | NO_ITLB_MULTIHIT),
	VULNWL_INTEL(ATOM_SILVERMONT_D, NO_SSB | NO_L1TF | MSBDS_ONLY | NO_SWAPGS | NO_ITLB_MULTIHIT),
	VULNWL_INTEL(ATOM_SILVERMONT_MID, NO_SSB | NO_L1TF | MSBDS_ONLY | NO_SWAPGS | NO_ITLB_MULTIHIT),
	VULNWL_INTEL(ATOM_AIRMONT, NO_SSB | NO_L1TF | MSBDS_ONLY | NO_SWAPGS | NO_ITLB_MULTIHIT),
	VULNWL_INTEL(XEON_PHI_KNL, NO_SSB | NO_L1TF | MSBDS_ONLY | NO_SWAPGS | NO_ITLB_MULTIHIT),
	VULNWL_INTEL(XEON_PHI_KNM, NO_SSB | NO_L1TF | MSBDS_ONLY | NO_SWAPGS | NO_ITLB_MULTIHIT),

	VULNWL_INTEL(CORE_YONAH, NO_SSB),

	VULNWL_INTEL(ATOM_AIRMONT_MID, NO_L1TF | MSBDS_ONLY | NO_SWAPGS | NO_ITLB_MULTIHIT),

	VULNWL_INTEL(ATOM_GOLDMONT, NO_L1TF | NO_MDS | NO_SWAPGS | NO_ITLB_MULTIHIT | NO_MMIO),
	VULNWL_INTEL(ATOM_GOLDMONT_D, NO_L1TF | NO_MDS | NO_SWAPGS | NO_ITLB_MULTIHIT | NO_MMIO),
	VULNWL_INTEL(ATOM_GOLDMONT_PLUS,
		     NO_L1TF | NO_MDS | NO_SWAPGS | NO_ITLB_MULTIHIT | NO_MMIO | NO_EIBRS_PBRSB),

	VULNWL_INTEL(ATOM_TREMONT, NO_EIBRS_PBRSB),
	VULNWL_INTEL(ATOM_TREMONT_L, NO_EIBRS_PBRSB),
	VULNWL_INTEL(ATOM_TREMONT_D, NO_ITLB_MULTIHIT | NO_EIBRS_PBRSB),

	VULNWL_AMD(0x0f, NO_MELTDOWN | NO_SSB | NO_L1TF | NO_MDS | NO_SWAPGS | NO_ITLB_MULTIHIT | NO_MMIO),
	VULNWL_AMD(0x10, NO_MELTDOWN | NO_SSB | NO_L1TF | NO_MDS | NO_SWAPGS | NO_ITLB_MULTIHIT | NO_MMIO),
	VULNWL_AMD(0x11, NO_MELTDOWN | NO_SSB | NO_L1TF | NO_MDS | NO_SWAPGS | NO_ITLB_MULTIHIT | NO_MMIO),
	VULNWL_AMD(0x12, NO_MELTDOWN | NO_SSB | NO_L1TF | NO_MDS | NO_SWAPGS | NO_ITLB_MULTIHIT | NO_MMIO),

	VULNWL_AMD(X86_FAMILY_ANY, NO_MELTDOWN | NO_L1TF | NO_MDS | NO_SWAPGS | NO_ITLB_MULTIHIT | NO_MMIO),
	{}
};

/* cpu_vuln_blacklist flags. */
#define SRBDS (1UL << 0)
#define MMIO (1UL << 1)     /* mmio_stale_data */
#define MMIO_SBDS (1UL << 2) /* also affected by SRBDS through MMIO */
#define RETBLEED (1UL << 3)

#define VULNBL_INTEL(model, issues) X86_MATCH_INTEL_FAM6_MODEL(model, issues)
#define VULNBL_AMD(family, issues) X86_MATCH_VENDOR_FAM(X86_VENDOR_AMD, family, issues)

static const struct x86_cpu_id cpu_vuln_blacklist[] __initconst = {
	VULNBL_INTEL(IVYBRIDGE, SRBDS),
	VULNBL_INTEL(HASWELL, SRBDS),
	VULNBL_INTEL(HASWELL_L, SRBDS),
	VULNBL_INTEL(HASWELL_G, SRBDS),
	VULNBL_INTEL(HASWELL_X, MMIO),
	VULNBL_INTEL(BROADWELL_D, MMIO),
	VULNBL_INTEL(BROADWELL_G, SRBDS),
	VULNBL_INTEL(BROADWELL_X, MMIO),
	VULNBL_INTEL(BROADWELL, SRBDS),
	VULNBL_INTEL(SKYLAKE_L, SRBDS | MMIO | RETBLEED),
	VULNBL_INTEL(SKYLAKE_X, MMIO | RETBLEED),
	VULNBL_INTEL(SKYLAKE, SRBDS | MMIO | RETBLEED),
	VULNBL_INTEL(KABYLAKE_L, SRBDS | MMIO | RETBLEED),
	VULNBL_INTEL(KABYLAKE, SRBDS | MMIO | RETBLEED),
	VULNBL_INTEL(CANNONLAKE_L, RETBLEED),
	VULNBL_INTEL(ICELAKE_L, MMIO | MMIO_SBDS | RETBLEED),
	VULNBL_INTEL(ICELAKE_D, MMIO),
	VULNBL_INTEL(ICELAKE_X, MMIO),
	VULNBL_INTEL(COMETLAKE, MMIO | MMIO_SBDS | RETBLEED),
	VULNBL_INTEL(COMETLAKE_L, MMIO | MMIO_SBDS | RETBLEED),
	VULNBL_INTEL(LAKEFIELD, MMIO | MMIO_SBDS | RETBLEED),
	VULNBL_INTEL(ROCKETLAKE, MMIO | RETBLEED),
	VULNBL_INTEL(ATOM_TREMONT, MMIO | MMIO_SBDS),
	VULNBL_INTEL(ATOM_TREMONT_D, MMIO),
	VULNBL_INTEL(ATOM_TREMONT_L, MMIO | MMIO_SBDS),

	VULNBL_AMD(0x15, RETBLEED),
	VULNBL_AMD(0x16, RETBLEED),
	VULNBL_AMD(0x17, RETBLEED),
	{}
};

/* Whether the first row matching the boot processor has any of the
 * flags. */
static bool __init cpu_matches(const struct x86_cpu_id *table, unsigned long which)
{
	const struct x86_cpu_id *m = x86_match_cpu(table);

	return m && (m->driver_data & which);
}

extern "C" u64 x86_read_arch_cap_msr(void)
{
	u64 ia32_cap = 0;

	if (boot_cpu_has(X86_FEATURE_ARCH_CAPABILITIES))
		rdmsrl(MSR_IA32_ARCH_CAPABILITIES, ia32_cap);
	return ia32_cap;
}

extern "C" void __init cpu_set_bug_bits(struct cpuinfo_x86 *c)
{
	u64 ia32_cap = x86_read_arch_cap_msr();

	/* The page-size change erratum concerns even in-order processors. */
	if (!cpu_matches(cpu_vuln_whitelist, NO_ITLB_MULTIHIT) &&
	    !(ia32_cap & ARCH_CAP_PSCHANGE_MC_NO))
		setup_force_cpu_bug(X86_BUG_ITLB_MULTIHIT);

	if (cpu_matches(cpu_vuln_whitelist, NO_SPECULATION))
		return;

	setup_force_cpu_bug(X86_BUG_SPECTRE_V1);
	setup_force_cpu_bug(X86_BUG_SPECTRE_V2);

	if (!cpu_matches(cpu_vuln_whitelist, NO_SSB) && !(ia32_cap & ARCH_CAP_SSB_NO) &&
	    !cpu_has(c, X86_FEATURE_AMD_SSB_NO))
		setup_force_cpu_bug(X86_BUG_SPEC_STORE_BYPASS);

	if (ia32_cap & ARCH_CAP_IBRS_ALL)
		setup_force_cpu_cap(X86_FEATURE_IBRS_ENHANCED);

	if (!cpu_matches(cpu_vuln_whitelist, NO_MDS) && !(ia32_cap & ARCH_CAP_MDS_NO)) {
		setup_force_cpu_bug(X86_BUG_MDS);
		if (cpu_matches(cpu_vuln_whitelist, MSBDS_ONLY))
			setup_force_cpu_bug(X86_BUG_MSBDS_ONLY);
	}

	if (!cpu_matches(cpu_vuln_whitelist, NO_SWAPGS))
		setup_force_cpu_bug(X86_BUG_SWAPGS);

	/* TSX asynchronous abort: only where TSX exists, or could be turned
	 * back on through its control MSR. */
	if (!(ia32_cap & ARCH_CAP_TAA_NO) &&
	    (cpu_has(c, X86_FEATURE_RTM) || (ia32_cap & ARCH_CAP_TSX_CTRL_MSR)))
		setup_force_cpu_bug(X86_BUG_TAA);

	/* Special-register buffer sampling needs a random-number instruction
	 * to sample; later options hiding it do not undo this. */
	if ((cpu_has(c, X86_FEATURE_RDRAND) || cpu_has(c, X86_FEATURE_RDSEED)) &&
	    cpu_matches(cpu_vuln_blacklist, SRBDS | MMIO_SBDS))
		setup_force_cpu_bug(X86_BUG_SRBDS);

	/* Processor MMIO stale data: a processor that reports itself free of
	 * all three sampling paths is not affected; otherwise it is listed as
	 * affected, or its state is unknown unless it is listed as free. */
	if (!((ia32_cap & ARCH_CAP_SBDR_SSDP_NO) && (ia32_cap & ARCH_CAP_FBSDP_NO) &&
	      (ia32_cap & ARCH_CAP_PSDP_NO))) {
		if (cpu_matches(cpu_vuln_blacklist, MMIO))
			setup_force_cpu_bug(X86_BUG_MMIO_STALE_DATA);
		else if (!cpu_matches(cpu_vuln_whitelist, NO_MMIO))
			setup_force_cpu_bug(X86_BUG_MMIO_UNKNOWN);
	}

	if (!cpu_has(c, X86_FEATURE_BTC_NO) &&
	    (cpu_matches(cpu_vuln_blacklist, RETBLEED) || (ia32_cap & ARCH_CAP_RSBA)))
		setup_force_cpu_bug(X86_BUG_RETBLEED);

	if (cpu_has(c, X86_FEATURE_IBRS_ENHANCED) &&
	    !cpu_matches(cpu_vuln_whitelist, NO_EIBRS_PBRSB) && !(ia32_cap & ARCH_CAP_PBRSB_NO))
		setup_force_cpu_bug(X86_BUG_EIBRS_PBRSB);

	if (cpu_matches(cpu_vuln_whitelist, NO_MELTDOWN) || (ia32_cap & ARCH_CAP_RDCL_NO))
		return;

	setup_force_cpu_bug(X86_BUG_CPU_MELTDOWN);

	if (cpu_matches(cpu_vuln_whitelist, NO_L1TF))
		return;

	setup_force_cpu_bug(X86_BUG_L1TF);
}
