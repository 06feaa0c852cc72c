/* Processor identification on a fake processor: family and model
 * decoding, the vendor table, address widths, the brand string, the
 * capability words with their scattered and forced bits, and the CPUID
 * level check. */
#include "cpu_host.h"

namespace {

class Identify : public ::testing::Test {
protected:
	log_capture log;

	void SetUp() override
	{
		reset_cpu_state();
		log.start();
		early_cpu_init_devs();
	}

	/* The vendor table as the early pass fills it. */
	static void early_cpu_init_devs()
	{
		cpu_devs[0] = &intel_cpu_dev;
		cpu_devs[1] = &amd_cpu_dev;
		cpu_devs[2] = &centaur_cpu_dev;
	}
};

TEST_F(Identify, FamilyModelSteppingFromSignature)
{
	static const struct {
		u32 sig;
		u8 family, model, stepping;
		const char *why;
	} cases[] = {
		{ 0x00a20f10, 0x19, 0x21, 0x0, "base family 15 adds the extended family" },
		{ 0x00800f12, 0x17, 0x01, 0x2, "family 0x17: extended model 0" },
		{ 0x000906ea, 0x06, 0x9e, 0xa, "family 6 adds the extended model" },
		{ 0x00050654, 0x06, 0x55, 0x4, "server model 0x55" },
		{ 0x00000f41, 0x0f, 0x04, 0x1, "family 15 without extended family" },
		{ 0x00010543, 0x05, 0x04, 0x3, "family 5 ignores the extended model" },
		{ 0x0ff00543, 0x05, 0x04, 0x3, "family 5 ignores the extended family" },
	};

	for (const auto &c : cases) {
		fake_cpu_reset();
		program_vendor("GenuineIntel", 1);
		fake_cpu_set_cpuid(1, 0, c.sig, 0, 0, 0);
		memset(&boot_cpu_data, 0, sizeof(boot_cpu_data));

		cpu_detect(&boot_cpu_data);
		EXPECT_EQ(boot_cpu_data.x86, c.family) << c.why;
		EXPECT_EQ(boot_cpu_data.x86_model, c.model) << c.why;
		EXPECT_EQ(boot_cpu_data.x86_stepping, c.stepping) << c.why;
		EXPECT_STREQ(boot_cpu_data.x86_vendor_id, "GenuineIntel");
	}
}

TEST_F(Identify, NoBasicLeafOneMeansFamilyFour)
{
	program_vendor("GenuineIntel", 0);
	fake_cpu_set_cpuid(1, 0, 0x906ea, 0, 0, 0);

	cpu_detect(&boot_cpu_data);
	EXPECT_EQ(boot_cpu_data.x86, 4);
	EXPECT_EQ(boot_cpu_data.x86_model, 0);
	EXPECT_EQ(fake_cpu_cpuid_count_leaf(1), 0u) << "leaf 1 is beyond the level";
}

TEST_F(Identify, ClflushLineSizeOnlyWithClflush)
{
	program_vendor("GenuineIntel", 1);
	boot_cpu_data.x86_clflush_size = 64;
	boot_cpu_data.x86_cache_alignment = 64;

	/* EBX bits 15:8 count 8-byte units, read only when EDX says CLFLUSH. */
	fake_cpu_set_cpuid(1, 0, 0x906ea, 0x1000, 0, 0);
	cpu_detect(&boot_cpu_data);
	EXPECT_EQ(boot_cpu_data.x86_clflush_size, 64);

	fake_cpu_set_cpuid(1, 0, 0x906ea, 0x1000, 0, B(19));
	cpu_detect(&boot_cpu_data);
	EXPECT_EQ(boot_cpu_data.x86_clflush_size, 128);
	EXPECT_EQ(boot_cpu_data.x86_cache_alignment, 128);
}

TEST_F(Identify, VendorTable)
{
	static const struct {
		const char *id;
		u8 vendor;
		const struct cpu_dev *dev;
	} cases[] = {
		{ "GenuineIntel", X86_VENDOR_INTEL, &intel_cpu_dev },
		{ "AuthenticAMD", X86_VENDOR_AMD, &amd_cpu_dev },
		{ "CentaurHauls", X86_VENDOR_CENTAUR, &centaur_cpu_dev },
	};

	for (const auto &c : cases) {
		strcpy(boot_cpu_data.x86_vendor_id, c.id);
		get_cpu_vendor(&boot_cpu_data);
		EXPECT_EQ(boot_cpu_data.x86_vendor, c.vendor) << c.id;
		EXPECT_EQ(this_cpu, c.dev) << c.id;
	}
}

TEST_F(Identify, UnknownVendorFallsBackOnceWithWarning)
{
	strcpy(boot_cpu_data.x86_vendor_id, "HygonGenuine");
	get_cpu_vendor(&boot_cpu_data);
	get_cpu_vendor(&boot_cpu_data);

	EXPECT_EQ(boot_cpu_data.x86_vendor, X86_VENDOR_UNKNOWN);
	ASSERT_NE(this_cpu, nullptr);
	EXPECT_STREQ(this_cpu->c_vendor, "Unknown");
	EXPECT_EQ(log.starting("CPU: vendor_id 'HygonGenuine' unknown, using generic init.").size(), 1u);
	EXPECT_TRUE(log.has("CPU: Your system may be unstable."));

	/* A near miss is not a match either. */
	strcpy(boot_cpu_data.x86_vendor_id, "GenuineIntex");
	get_cpu_vendor(&boot_cpu_data);
	EXPECT_EQ(boot_cpu_data.x86_vendor, X86_VENDOR_UNKNOWN);
}

TEST_F(Identify, AddressSizesNeedLeaf80000008)
{
	boot_cpu_data.x86_phys_bits = 36;
	boot_cpu_data.x86_virt_bits = 48;
	fake_cpu_set_cpuid(0x80000008, 0, 0x3930, 0, 0, 0);

	boot_cpu_data.extended_cpuid_level = 0x80000007;
	get_cpu_address_sizes(&boot_cpu_data);
	EXPECT_EQ(boot_cpu_data.x86_phys_bits, 36);
	EXPECT_EQ(boot_cpu_data.x86_cache_bits, 36);

	boot_cpu_data.extended_cpuid_level = 0x80000008;
	get_cpu_address_sizes(&boot_cpu_data);
	EXPECT_EQ(boot_cpu_data.x86_phys_bits, 0x30);
	EXPECT_EQ(boot_cpu_data.x86_virt_bits, 0x39);
	EXPECT_EQ(boot_cpu_data.x86_cache_bits, 0x30);
}

/* The brand string as twelve registers of leaves 0x80000002..4. */
static void program_brand(const char *brand)
{
	char s[48] = {};
	u32 r[12];

	memcpy(s, brand, strnlen(brand, 48));
	memcpy(r, s, sizeof(r));
	for (u32 i = 0; i < 3; i++)
		fake_cpu_set_cpuid(0x80000002 + i, 0, r[4 * i], r[4 * i + 1], r[4 * i + 2],
				   r[4 * i + 3]);
}

TEST_F(Identify, FullPassTrimsTheBrandString)
{
	fake_model m = skylake();
	m.max_ext_leaf = 0x80000004;
	program_model(m);
	program_brand("   Intel(R) Core(TM) i7-6700 CPU @ 3.40GHz  \t ");

	early_cpu_init();
	identify_boot_cpu();
	EXPECT_STREQ(boot_cpu_data.x86_model_id, "Intel(R) Core(TM) i7-6700 CPU @ 3.40GHz");
}

TEST_F(Identify, NoExtendedLeavesGiveFamilyModelName)
{
	fake_model m = skylake();
	m.max_ext_leaf = 0x80000000;
	program_model(m);
	program_brand("should not be read");
	fake_cpu_set_cpuid(0x80000001, 0, 0, 0, ~0u, ~0u);

	early_cpu_init();
	identify_boot_cpu();
	EXPECT_STREQ(boot_cpu_data.x86_model_id, "06/5e");
	EXPECT_EQ(boot_cpu_data.x86_capability[CPUID_8000_0001_EDX], 0u);
	EXPECT_EQ(boot_cpu_data.x86_capability[CPUID_8000_0001_ECX], 0u);
	EXPECT_EQ(fake_cpu_cpuid_count_leaf(0x80000002), 0u);
}

TEST_F(Identify, CapabilityWordsFromTheirLeaves)
{
	fake_model m = skylake();
	program_model(m);
	fake_cpu_set_cpuid(6, 0, B(2), 0, B(3), 0);	/* arat; epb (scattered) */
	fake_cpu_set_cpuid(0xd, 1, 0xf, 0, 0, 0);	/* xsaveopt .. xsaves */
	fake_cpu_set_cpuid(0x80000007, 0, 0, 0, 0, B(8));

	boot_cpu_data.cpuid_level = (int)m.max_leaf;
	get_cpu_cap(&boot_cpu_data);

	EXPECT_EQ(boot_cpu_data.x86_capability[CPUID_1_EDX], m.edx1);
	EXPECT_EQ(boot_cpu_data.x86_capability[CPUID_1_ECX], m.ecx1);
	EXPECT_EQ(boot_cpu_data.x86_capability[CPUID_7_0_EBX], m.ebx7);
	EXPECT_EQ(boot_cpu_data.x86_capability[CPUID_7_EDX], m.edx7);
	EXPECT_EQ(boot_cpu_data.x86_capability[CPUID_6_EAX], B(2));
	EXPECT_EQ(boot_cpu_data.x86_capability[CPUID_D_1_EAX], 0xfu);
	EXPECT_EQ(boot_cpu_data.extended_cpuid_level, m.max_ext_leaf);
	EXPECT_EQ(boot_cpu_data.x86_power, (int)B(8));
	EXPECT_TRUE(cpu_has(&boot_cpu_data, X86_FEATURE_EPB));
	/* Intel's speculation-control enumeration folds into the common
	 * flags. */
	EXPECT_TRUE(cpu_has(&boot_cpu_data, X86_FEATURE_IBRS));
	EXPECT_TRUE(cpu_has(&boot_cpu_data, X86_FEATURE_IBPB));
	EXPECT_TRUE(cpu_has(&boot_cpu_data, X86_FEATURE_STIBP));
	EXPECT_TRUE(cpu_has(&boot_cpu_data, X86_FEATURE_SSBD));
	EXPECT_TRUE(cpu_has(&boot_cpu_data, X86_FEATURE_MSR_SPEC_CTRL));
	/* No cache monitoring: both limits are -1. */
	EXPECT_EQ(boot_cpu_data.x86_cache_max_rmid, -1);
	EXPECT_EQ(boot_cpu_data.x86_cache_occ_scale, -1);
}

TEST_F(Identify, AmdSsbdReplacesVirtualSsbd)
{
	fake_model m = zen();
	m.ebx_ext8 = B(24) | B(25);	/* amd_ssbd and virt_ssbd */
	program_model(m);

	boot_cpu_data.cpuid_level = (int)m.max_leaf;
	get_cpu_cap(&boot_cpu_data);
	EXPECT_TRUE(cpu_has(&boot_cpu_data, X86_FEATURE_SSBD));
	EXPECT_TRUE(cpu_has(&boot_cpu_data, X86_FEATURE_MSR_SPEC_CTRL));
	EXPECT_FALSE(cpu_has(&boot_cpu_data, X86_FEATURE_VIRT_SSBD));
}

TEST_F(Identify, ScatteredLeafBeyondItsRangeIsNotAsked)
{
	/* The basic range ends at 0x7: leaves 0xf and 0x10 are not asked,
	 * whatever they would answer. */
	program_vendor("GenuineIntel", 0x7);
	fake_cpu_set_cpuid(0xf, 0, 0, 0, 0, B(1));
	fake_cpu_set_cpuid(0x10, 0, 0, B(1) | B(2) | B(3), 0, 0);
	fake_cpu_set_cpuid(7, 2, 0, 0, 0, B(2));

	init_scattered_cpuid_features(&boot_cpu_data);
	EXPECT_FALSE(cpu_has(&boot_cpu_data, X86_FEATURE_CQM_LLC));
	EXPECT_FALSE(cpu_has(&boot_cpu_data, X86_FEATURE_CAT_L3));
	EXPECT_EQ(fake_cpu_cpuid_count_leaf(0xf), 0u);
	EXPECT_EQ(fake_cpu_cpuid_count_leaf(0x10), 0u);
	/* Leaf 7 subleaf 2 is within range. */
	EXPECT_TRUE(cpu_has(&boot_cpu_data, X86_FEATURE_RRSBA_CTRL));

	/* An extended range that stops short of 0x8000001f. */
	fake_cpu_set_cpuid(0x80000000, 0, 0x80000008, 0, 0, 0);
	fake_cpu_set_cpuid(0x8000001f, 0, B(0) | B(1), 0, 0, 0);
	init_scattered_cpuid_features(&boot_cpu_data);
	EXPECT_FALSE(cpu_has(&boot_cpu_data, X86_FEATURE_SME));
	EXPECT_EQ(fake_cpu_cpuid_count_leaf(0x8000001f), 0u);
}

TEST_F(Identify, ScatteredLeafImageOfTheBootProcessor)
{
	set_cpu_cap(&boot_cpu_data, X86_FEATURE_CQM_OCCUP_LLC);
	set_cpu_cap(&boot_cpu_data, X86_FEATURE_CQM_MBM_LOCAL);
	set_cpu_cap(&boot_cpu_data, X86_FEATURE_CQM_LLC);

	EXPECT_EQ(get_scattered_cpuid_leaf(0xf, 1, 3), B(0) | B(2));
	EXPECT_EQ(get_scattered_cpuid_leaf(0xf, 0, 3), B(1));
	EXPECT_EQ(get_scattered_cpuid_leaf(0xf, 1, 2), 0u);
}

TEST_F(Identify, ForcedOffFlagSurvivesCpuidReread)
{
	program_model(skylake());
	boot_cpu_data.cpuid_level = 0x16;
	get_cpu_cap(&boot_cpu_data);
	ASSERT_TRUE(boot_cpu_has(X86_FEATURE_SMAP));

	setup_clear_cpu_cap(X86_FEATURE_SMAP);
	setup_force_cpu_cap(X86_FEATURE_NOPL);
	get_cpu_cap(&boot_cpu_data);
	EXPECT_FALSE(boot_cpu_has(X86_FEATURE_SMAP));
	EXPECT_TRUE(boot_cpu_has(X86_FEATURE_NOPL));

	/* A second record sees the same decisions. */
	struct cpuinfo_x86 other = {};
	other.cpuid_level = 0x16;
	get_cpu_cap(&other);
	EXPECT_FALSE(cpu_has(&other, X86_FEATURE_SMAP));
	EXPECT_TRUE(cpu_has(&other, X86_FEATURE_NOPL));
}

TEST_F(Identify, XsaveWithoutLeafDIsDroppedWithWarning)
{
	fake_model m = skylake();
	m.max_leaf = 0xc;
	program_model(m);

	early_cpu_init();
	EXPECT_FALSE(boot_cpu_has(X86_FEATURE_XSAVE));
	EXPECT_FALSE(boot_cpu_has(X86_FEATURE_AVX));
	EXPECT_TRUE(log.starting("CPU: CPU feature").empty()) << "the early pass is silent";

	identify_boot_cpu();
	EXPECT_FALSE(boot_cpu_has(X86_FEATURE_XSAVE));
	EXPECT_FALSE(boot_cpu_has(X86_FEATURE_AVX));
	EXPECT_FALSE(boot_cpu_has(X86_FEATURE_AVX2));
	EXPECT_TRUE(boot_cpu_has(X86_FEATURE_SSE4_2));
	EXPECT_TRUE(log.has("CPU: CPU feature xsave disabled, no CPUID level 0xd")) << log.all();
}

TEST_F(Identify, EarlyPassForcesAndClears)
{
	fake_model m = skylake();
	m.ecx7 = B(16);	/* la57 */
	program_model(m);

	early_cpu_init();
	EXPECT_TRUE(boot_cpu_has(X86_FEATURE_CPUID));
	EXPECT_TRUE(boot_cpu_has(X86_FEATURE_ALWAYS));
	EXPECT_TRUE(boot_cpu_has(X86_FEATURE_NOPL));
	EXPECT_FALSE(boot_cpu_has(X86_FEATURE_LA57)) << "4-level paging only";
	EXPECT_EQ(boot_cpu_data.x86_vendor, X86_VENDOR_INTEL);
	EXPECT_EQ(boot_cpu_data.x86_model, 0x5e);
	EXPECT_TRUE(boot_cpu_has_bug(X86_BUG_SPECTRE_V2)) << "flaws are marked by the early pass";
}

TEST_F(Identify, ProtectionKeysSetPkeAndOspkeUnlessDisabled)
{
	fake_model m = skylake();
	m.ecx7 = B(3);	/* pku */
	program_model(m);

	early_cpu_init();
	identify_boot_cpu();
	EXPECT_TRUE(tarel_host_cr4 & X86_CR4_PKE);
	EXPECT_TRUE(boot_cpu_has(X86_FEATURE_OSPKE));
	EXPECT_TRUE(tarel_host_cr4 & X86_CR4_SMEP);
	EXPECT_TRUE(tarel_host_cr4 & X86_CR4_SMAP);

	reset_cpu_state();
	program_model(m);
	early_cpu_init();
	pku_disabled = true;
	identify_boot_cpu();
	EXPECT_FALSE(tarel_host_cr4 & X86_CR4_PKE);
	EXPECT_FALSE(boot_cpu_has(X86_FEATURE_OSPKE));
	EXPECT_TRUE(boot_cpu_has(X86_FEATURE_PKU));
}

TEST_F(Identify, SecondaryNarrowsBootFeaturesAndInheritsBugs)
{
	program_model(skylake());
	early_cpu_init();
	identify_boot_cpu();
	ASSERT_TRUE(boot_cpu_has(X86_FEATURE_RDRAND));
	set_cpu_bug(&boot_cpu_data, X86_BUG_SYSRET_SS_ATTRS);

	/* The second processor lacks RDRAND. */
	fake_model m = skylake();
	m.ecx1 &= ~B(30);
	program_model(m);
	struct cpuinfo_x86 ap = {};
	identify_secondary_cpu(&ap);

	EXPECT_FALSE(boot_cpu_has(X86_FEATURE_RDRAND));
	EXPECT_TRUE(boot_cpu_has(X86_FEATURE_AVX2));
	EXPECT_TRUE(cpu_has(&ap, X86_BUG_SYSRET_SS_ATTRS));
	EXPECT_TRUE(cpu_has(&ap, X86_BUG_SPECTRE_V2));
}

TEST_F(Identify, PrintCpuInfo)
{
	static const struct {
		u8 vendor;
		const char *model_id;
		u8 stepping;
		const char *line;
	} cases[] = {
		{ X86_VENDOR_INTEL, "Intel(R) Xeon(R) CPU", 3,
		  "Intel(R) Xeon(R) CPU (family: 0x6, model: 0x5e, stepping: 0x3)" },
		{ X86_VENDOR_INTEL, "Common KVM processor", 0,
		  "Intel Common KVM processor (family: 0x6, model: 0x5e, stepping: 0x0)" },
		{ X86_VENDOR_INTEL, "", 1, "Intel 686 (family: 0x6, model: 0x5e, stepping: 0x1)" },
	};

	for (const auto &c : cases) {
		log.start();
		this_cpu = &intel_cpu_dev;
		set_boot_cpu(c.vendor, 6, 0x5e, c.stepping);
		strcpy(boot_cpu_data.x86_model_id, c.model_id);
		printk(KERN_INFO "smpboot: CPU0: ");
		print_cpu_info(&boot_cpu_data);
		EXPECT_TRUE(log.has(std::string("smpboot: CPU0: ") + c.line)) << log.all();
	}
}

TEST_F(Identify, NopcidRejectsAValueAndClearsPcid)
{
	fake_model m = skylake();
	m.ecx1 |= B(17);
	program_model(m);
	early_cpu_init();
	ASSERT_TRUE(boot_cpu_has(X86_FEATURE_PCID));

	char bad[] = "nopcid=1";
	parse_early_options(bad);
	EXPECT_TRUE(boot_cpu_has(X86_FEATURE_PCID));

	char good[] = "nopcid";
	parse_early_options(good);
	EXPECT_FALSE(boot_cpu_has(X86_FEATURE_PCID));
	EXPECT_TRUE(log.has("nopcid: PCID feature disabled"));
}

} // namespace
