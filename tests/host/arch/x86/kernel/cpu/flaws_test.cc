/* Flaw detection: the model tables and IA32_ARCH_CAPABILITIES decide
 * which bug bits the boot processor gets, and every bit is forced on for
 * the processors identified later. */
#include <asm/intel-family.h>
#include <asm/spec_ctrl.h>

#include "cpu_host.h"

namespace {

/* The bug bits as one mask, bit n = bug n. */
u32 bugs_of(const struct cpuinfo_x86 *c)
{
	return c->x86_capability[NCAPINTS];
}

constexpr u32 BUGBIT(unsigned int nr)
{
	return 1u << (nr - NCAPINTS * 32);
}

/* What every speculating processor gets. */
constexpr u32 SPECTRE = BUGBIT(X86_BUG_SPECTRE_V1) | BUGBIT(X86_BUG_SPECTRE_V2);

std::string bug_names(u32 mask)
{
	std::string s;

	for (int b = 0; b < 32; b++)
		if (mask & (1u << b))
			s += std::string(x86_bug_flags[b] ? x86_bug_flags[b] : "?") + " ";
	return s;
}

class Flaws : public ::testing::Test {
protected:
	void SetUp() override { reset_cpu_state(); }

	/* The boot processor as described, with IA32_ARCH_CAPABILITIES when
	 * arch_cap is not ~0. */
	void run(u8 vendor, u8 family, u8 model, std::initializer_list<unsigned int> caps,
		 u64 arch_cap = ~0ULL)
	{
		reset_cpu_state();
		set_boot_cpu(vendor, family, model);
		for (unsigned int f : caps)
			set_cpu_cap(&boot_cpu_data, f);
		if (arch_cap != ~0ULL) {
			set_cpu_cap(&boot_cpu_data, X86_FEATURE_ARCH_CAPABILITIES);
			fake_cpu_set_msr(MSR_IA32_ARCH_CAPABILITIES, arch_cap);
		}
		cpu_set_bug_bits(&boot_cpu_data);
	}
};

#define EXPECT_BUGS(want)                                                        \
	EXPECT_EQ(bugs_of(&boot_cpu_data), (want))                               \
		<< "got: " << bug_names(bugs_of(&boot_cpu_data))                  \
		<< "\nwant: " << bug_names(want)

TEST_F(Flaws, ModelTable)
{
	const u64 ALL_NO = ARCH_CAP_SBDR_SSDP_NO | ARCH_CAP_FBSDP_NO | ARCH_CAP_PSDP_NO;
	static const u32 skylake_bugs =
		SPECTRE | BUGBIT(X86_BUG_CPU_MELTDOWN) | BUGBIT(X86_BUG_L1TF) | BUGBIT(X86_BUG_MDS) |
		BUGBIT(X86_BUG_SWAPGS) | BUGBIT(X86_BUG_SPEC_STORE_BYPASS) | BUGBIT(X86_BUG_ITLB_MULTIHIT) |
		BUGBIT(X86_BUG_MMIO_STALE_DATA) | BUGBIT(X86_BUG_RETBLEED);
	const struct {
		const char *why;
		u8 vendor, family, model;
		std::initializer_list<unsigned int> caps;
		u64 arch_cap;
		u32 want;
	} cases[] = {
		{ "in-order Atom (not speculative, no multihit): nothing", X86_VENDOR_INTEL, 6,
		  INTEL_FAM6_ATOM_SALTWELL, {}, ~0ULL, 0 },
		{ "family 5 Intel: only the multihit erratum, which comes first", X86_VENDOR_INTEL, 5, 4,
		  {}, ~0ULL, BUGBIT(X86_BUG_ITLB_MULTIHIT) },
		{ "any family-4 processor", X86_VENDOR_AMD, 4, 0, {}, ~0ULL,
		  BUGBIT(X86_BUG_ITLB_MULTIHIT) },
		{ "PSCHANGE_MC_NO removes the multihit bit", X86_VENDOR_INTEL, 5, 4, {},
		  ARCH_CAP_PSCHANGE_MC_NO, 0 },
		{ "Skylake without RDRAND, RTM or arch capabilities", X86_VENDOR_INTEL, 6,
		  INTEL_FAM6_SKYLAKE, {}, ~0ULL, skylake_bugs },
		{ "Skylake with RDRAND and RTM: SRBDS and TAA too", X86_VENDOR_INTEL, 6,
		  INTEL_FAM6_SKYLAKE, { X86_FEATURE_RDRAND, X86_FEATURE_RTM }, ~0ULL,
		  skylake_bugs | BUGBIT(X86_BUG_SRBDS) | BUGBIT(X86_BUG_TAA) },
		{ "RDSEED alone is enough for SRBDS", X86_VENDOR_INTEL, 6, INTEL_FAM6_SKYLAKE,
		  { X86_FEATURE_RDSEED }, ~0ULL, skylake_bugs | BUGBIT(X86_BUG_SRBDS) },
		{ "RDCL_NO: neither Meltdown nor L1TF", X86_VENDOR_INTEL, 6, INTEL_FAM6_SKYLAKE, {},
		  ARCH_CAP_RDCL_NO, skylake_bugs & ~(BUGBIT(X86_BUG_CPU_MELTDOWN) | BUGBIT(X86_BUG_L1TF)) },
		{ "the *_NO bits of arch capabilities", X86_VENDOR_INTEL, 6, INTEL_FAM6_SKYLAKE,
		  { X86_FEATURE_RTM },
		  ARCH_CAP_RDCL_NO | ARCH_CAP_SSB_NO | ARCH_CAP_MDS_NO | ARCH_CAP_TAA_NO | ALL_NO,
		  SPECTRE | BUGBIT(X86_BUG_SWAPGS) | BUGBIT(X86_BUG_ITLB_MULTIHIT) | BUGBIT(X86_BUG_RETBLEED) },
		{ "TSX control MSR without RTM still means TAA", X86_VENDOR_INTEL, 6,
		  INTEL_FAM6_SKYLAKE, {}, ARCH_CAP_TSX_CTRL_MSR | ARCH_CAP_RDCL_NO,
		  (skylake_bugs | BUGBIT(X86_BUG_TAA)) & ~(BUGBIT(X86_BUG_CPU_MELTDOWN) | BUGBIT(X86_BUG_L1TF)) },
		{ "an unlisted Intel model: MMIO state unknown, no retbleed", X86_VENDOR_INTEL, 6, 0x99,
		  {}, ~0ULL,
		  (skylake_bugs & ~(BUGBIT(X86_BUG_MMIO_STALE_DATA) | BUGBIT(X86_BUG_RETBLEED))) |
			  BUGBIT(X86_BUG_MMIO_UNKNOWN) },
		{ "an unlisted model free of all three MMIO paths", X86_VENDOR_INTEL, 6, 0x99, {},
		  ALL_NO, skylake_bugs & ~(BUGBIT(X86_BUG_MMIO_STALE_DATA) | BUGBIT(X86_BUG_RETBLEED)) },
		{ "one MMIO path missing is not enough", X86_VENDOR_INTEL, 6, 0x99, {},
		  ARCH_CAP_SBDR_SSDP_NO | ARCH_CAP_FBSDP_NO,
		  (skylake_bugs & ~(BUGBIT(X86_BUG_MMIO_STALE_DATA) | BUGBIT(X86_BUG_RETBLEED))) |
			  BUGBIT(X86_BUG_MMIO_UNKNOWN) },
		{ "RSBA means retbleed anywhere", X86_VENDOR_INTEL, 6, 0x99, {},
		  ARCH_CAP_RSBA | ALL_NO,
		  skylake_bugs & ~BUGBIT(X86_BUG_MMIO_STALE_DATA) },
		{ "IBRS_ALL: enhanced IBRS and its return-stack flaw", X86_VENDOR_INTEL, 6,
		  INTEL_FAM6_ICELAKE_X, {}, ARCH_CAP_IBRS_ALL | ARCH_CAP_RDCL_NO | ARCH_CAP_MDS_NO,
		  SPECTRE | BUGBIT(X86_BUG_SPEC_STORE_BYPASS) | BUGBIT(X86_BUG_SWAPGS) |
			  BUGBIT(X86_BUG_ITLB_MULTIHIT) | BUGBIT(X86_BUG_MMIO_STALE_DATA) |
			  BUGBIT(X86_BUG_EIBRS_PBRSB) },
		{ "PBRSB_NO", X86_VENDOR_INTEL, 6, INTEL_FAM6_ICELAKE_X, {},
		  ARCH_CAP_IBRS_ALL | ARCH_CAP_RDCL_NO | ARCH_CAP_MDS_NO | ARCH_CAP_PBRSB_NO,
		  SPECTRE | BUGBIT(X86_BUG_SPEC_STORE_BYPASS) | BUGBIT(X86_BUG_SWAPGS) |
			  BUGBIT(X86_BUG_ITLB_MULTIHIT) | BUGBIT(X86_BUG_MMIO_STALE_DATA) },
		{ "Tremont with eIBRS is listed free of the return-stack flaw", X86_VENDOR_INTEL, 6,
		  INTEL_FAM6_ATOM_TREMONT, {}, ARCH_CAP_IBRS_ALL | ARCH_CAP_RDCL_NO | ARCH_CAP_MDS_NO,
		  SPECTRE | BUGBIT(X86_BUG_SPEC_STORE_BYPASS) | BUGBIT(X86_BUG_SWAPGS) |
			  BUGBIT(X86_BUG_ITLB_MULTIHIT) | BUGBIT(X86_BUG_MMIO_STALE_DATA) },
		{ "Silvermont: store-buffer MDS only", X86_VENDOR_INTEL, 6,
		  INTEL_FAM6_ATOM_SILVERMONT, {}, ~0ULL,
		  SPECTRE | BUGBIT(X86_BUG_CPU_MELTDOWN) | BUGBIT(X86_BUG_MDS) | BUGBIT(X86_BUG_MSBDS_ONLY) |
			  BUGBIT(X86_BUG_MMIO_UNKNOWN) },
		{ "Goldmont", X86_VENDOR_INTEL, 6, INTEL_FAM6_ATOM_GOLDMONT, {}, ~0ULL,
		  SPECTRE | BUGBIT(X86_BUG_CPU_MELTDOWN) | BUGBIT(X86_BUG_SPEC_STORE_BYPASS) },
		{ "Yonah: no store bypass", X86_VENDOR_INTEL, 6, INTEL_FAM6_CORE_YONAH, {}, ~0ULL,
		  skylake_bugs & ~(BUGBIT(X86_BUG_SPEC_STORE_BYPASS) | BUGBIT(X86_BUG_MMIO_STALE_DATA) |
				   BUGBIT(X86_BUG_RETBLEED)) |
			  BUGBIT(X86_BUG_MMIO_UNKNOWN) },
		{ "AMD family 0x17 without btc_no", X86_VENDOR_AMD, 0x17, 0x31, {}, ~0ULL,
		  SPECTRE | BUGBIT(X86_BUG_SPEC_STORE_BYPASS) | BUGBIT(X86_BUG_RETBLEED) },
		{ "AMD family 0x17 with amd_ssb_no and btc_no", X86_VENDOR_AMD, 0x17, 0x31,
		  { X86_FEATURE_AMD_SSB_NO, X86_FEATURE_BTC_NO }, ~0ULL, SPECTRE },
		{ "AMD family 0x19 is not on the retbleed list", X86_VENDOR_AMD, 0x19, 0x21, {}, ~0ULL,
		  SPECTRE | BUGBIT(X86_BUG_SPEC_STORE_BYPASS) },
		{ "AMD family 0x10: no store bypass either", X86_VENDOR_AMD, 0x10, 0x2, {}, ~0ULL,
		  SPECTRE },
		{ "Centaur family 5: not speculative", X86_VENDOR_CENTAUR, 5, 8, {}, ~0ULL,
		  BUGBIT(X86_BUG_ITLB_MULTIHIT) },
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.why);
		run(c.vendor, c.family, c.model, c.caps, c.arch_cap);
		EXPECT_BUGS(c.want);
	}
}

TEST_F(Flaws, EveryBitIsForcedForLaterProcessors)
{
	run(X86_VENDOR_INTEL, 6, INTEL_FAM6_SKYLAKE, { X86_FEATURE_RDRAND }, ARCH_CAP_IBRS_ALL);

	EXPECT_EQ(cpu_caps_set[NCAPINTS], bugs_of(&boot_cpu_data));
	EXPECT_TRUE((cpu_caps_set[X86_FEATURE_IBRS_ENHANCED / 32] >> (X86_FEATURE_IBRS_ENHANCED % 32)) & 1);

	struct cpuinfo_x86 ap = {};
	apply_forced_caps(&ap);
	EXPECT_EQ(bugs_of(&ap), bugs_of(&boot_cpu_data));
	EXPECT_TRUE(cpu_has(&ap, X86_FEATURE_IBRS_ENHANCED));
}

TEST_F(Flaws, ArchCapabilitiesReadOnlyWhenEnumerated)
{
	/* The MSR answers, but the processor does not enumerate it. */
	set_boot_cpu(X86_VENDOR_INTEL, 6, INTEL_FAM6_SKYLAKE);
	fake_cpu_set_msr(MSR_IA32_ARCH_CAPABILITIES, ARCH_CAP_RDCL_NO);
	EXPECT_EQ(x86_read_arch_cap_msr(), 0u);
	cpu_set_bug_bits(&boot_cpu_data);
	EXPECT_TRUE(boot_cpu_has_bug(X86_BUG_CPU_MELTDOWN));

	set_cpu_cap(&boot_cpu_data, X86_FEATURE_ARCH_CAPABILITIES);
	EXPECT_EQ(x86_read_arch_cap_msr(), ARCH_CAP_RDCL_NO);
}

} // namespace
