/* Vendor set-up on fake processors: Intel's microcode blacklist, MPX
 * erratum, TLB descriptors and memory encryption; AMD's Zenbleed switch,
 * RDRAND hiding, topology extensions and store-bypass control; Centaur's
 * PadLock units. */
#include <asm/intel-family.h>
#include <asm/spec_ctrl.h>

#include "cpu_host.h"

extern "C" {
extern int mktme_status;
extern bool rdrand_force;
}

namespace {

class Vendors : public ::testing::Test {
protected:
	log_capture log;

	void SetUp() override
	{
		reset_cpu_state();
		log.start();
	}

	/* The early pass on a model, with the microcode revision the
	 * signature MSR reports. */
	void early(const fake_model &m, u32 microcode = 0)
	{
		reset_cpu_state();
		program_model(m);
		fake_cpu_set_msr(MSR_IA32_BIOS_SIGN_ID, (u64)microcode << 32);
		/* The revision must survive the write of 0 that asks for it. */
		fake_cpu_msr_ignore_writes(MSR_IA32_BIOS_SIGN_ID);
		log.start();
		early_cpu_init();
	}
};

fake_model kabylake(u8 stepping)
{
	fake_model m = skylake();
	m.signature = 0x906e0 | stepping;
	return m;
}

TEST_F(Vendors, BrokenSpeculationMicrocode)
{
	const struct {
		const char *why;
		fake_model m;
		u32 microcode;
		bool broken;
	} cases[] = {
		{ "Kaby Lake stepping 0xb at the broken revision", kabylake(0xb), 0x80, true },
		{ "a fixed revision", kabylake(0xb), 0x84, false },
		{ "a stepping not listed", kabylake(0xc), 0x10, false },
		{ "under a hypervisor the revision means nothing",
		  [] { fake_model m = kabylake(0xb); m.ecx1 |= B(31); return m; }(), 0x80, false },
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.why);
		early(c.m, c.microcode);
		EXPECT_EQ(boot_cpu_data.microcode, c.microcode);
		for (unsigned int f : { X86_FEATURE_IBRS, X86_FEATURE_IBPB, X86_FEATURE_STIBP,
					X86_FEATURE_SPEC_CTRL, X86_FEATURE_MSR_SPEC_CTRL,
					X86_FEATURE_INTEL_STIBP, X86_FEATURE_SSBD,
					X86_FEATURE_SPEC_CTRL_SSBD })
			EXPECT_EQ(boot_cpu_has(f), !c.broken) << f;
		EXPECT_EQ(log.has("Intel Spectre v2 broken microcode detected; disabling Speculation Control"),
			  c.broken);
	}
}

TEST_F(Vendors, MpxNeedsSmepUnlessForced)
{
	const struct {
		int force;
		bool smep, keep;
	} cases[] = {
		{ 0, true, true },
		{ 0, false, false },
		{ 1, false, true },
	};

	for (const auto &c : cases) {
		reset_cpu_state();
		log.start();
		forcempx = c.force;
		set_cpu_cap(&boot_cpu_data, X86_FEATURE_MPX);
		if (c.smep)
			set_cpu_cap(&boot_cpu_data, X86_FEATURE_SMEP);
		check_mpx_erratum(&boot_cpu_data);
		EXPECT_EQ(boot_cpu_has(X86_FEATURE_MPX), c.keep);
		EXPECT_EQ(log.has("x86/mpx: Disabling MPX since SMEP not present"), !c.keep);
	}
	forcempx = 0;
}

TEST_F(Vendors, IntelTlbDescriptors)
{
	fake_model m = skylake();
	early(m);
	/* Two reads of leaf 2 (count byte 2): 0xc1 raises six counters to
	 * 1024; EBX of the second read has bit 31 set and holds nothing; 0x63
	 * is the 1 GB data TLB; 0x5a raises 2 MB and 4 MB to 32 but 0xc1
	 * already set them higher. */
	fake_cpu_set_cpuid(2, 0, 0x00c15a02, 0x80000063, 0x00000063, 0);
	intel_cpu_dev.c_detect_tlb(&boot_cpu_data);

	EXPECT_EQ(tlb_lli_4k, 1024);
	EXPECT_EQ(tlb_lld_4k, 1024);
	EXPECT_EQ(tlb_lli_2m, 1024);
	EXPECT_EQ(tlb_lld_2m, 1024);
	EXPECT_EQ(tlb_lli_4m, 1024);
	EXPECT_EQ(tlb_lld_4m, 1024);
	EXPECT_EQ(tlb_lld_1g, 4) << "ECX's 0x63 counts, EBX's does not";
	EXPECT_EQ(fake_cpu_cpuid_count_leaf(2), 3u) << "the count read and two descriptor reads";
}

TEST_F(Vendors, IntelTlbRegisterWithBit31IsEmpty)
{
	early(skylake());
	fake_cpu_set_cpuid(2, 0, 0x00000001, 0x800000c1, 0, 0x000000b3);
	intel_cpu_dev.c_detect_tlb(&boot_cpu_data);

	EXPECT_EQ(tlb_lli_4k, 0);
	EXPECT_EQ(tlb_lld_4k, 128) << "EDX's 0xb3";
}

TEST_F(Vendors, MktmeWithoutKeyIdsLeavesAddressBits)
{
	fake_model m = skylake();
	m.ecx7 = B(13);	/* tme */
	early(m);
	/* Locked and enabled, AES-XTS, no key-id bits. */
	fake_cpu_set_msr(MSR_IA32_TME_ACTIVATE, 0x3 | (1ULL << 48));
	mktme_status = 2;
	log.start();
	identify_boot_cpu();

	EXPECT_EQ(boot_cpu_data.x86_phys_bits, 39);
	EXPECT_TRUE(log.has("x86/tme: enabled by BIOS")) << log.all();
	EXPECT_TRUE(log.has("x86/mktme: disabled by BIOS"));
	EXPECT_EQ(mktme_status, 0) << "enabled";
}

/* AMD family 0x17 model 0x31 stepping 0 (Zen 2). */
fake_model zen2()
{
	fake_model m = zen();
	m.signature = 0x830f10;
	return m;
}

TEST_F(Vendors, ZenbleedFixByMicrocodeRevision)
{
	const struct {
		u32 microcode;
		bool fix_bit;
	} cases[] = {
		{ 0x0830107a, false },
		{ 0x08301079, true },
	};

	for (const auto &c : cases) {
		reset_cpu_state();
		program_model(zen2());
		fake_cpu_set_msr(MSR_AMD64_PATCH_LEVEL, c.microcode);
		fake_cpu_set_msr(MSR_AMD64_DE_CFG, 1ULL << MSR_AMD64_DE_CFG_ZEN2_FP_BACKUP_FIX_BIT);
		log.start();
		early_cpu_init();
		identify_boot_cpu();

		EXPECT_EQ(boot_cpu_data.microcode, c.microcode);
		EXPECT_EQ(!!(fake_cpu_msr(MSR_AMD64_DE_CFG) &
			     (1ULL << MSR_AMD64_DE_CFG_ZEN2_FP_BACKUP_FIX_BIT)),
			  c.fix_bit);
		EXPECT_EQ(log.has("Zenbleed: please update your microcode for the most optimal fix"),
			  c.fix_bit)
			<< log.all();
	}

	/* The notice is printed once, however often the check runs. */
	log.start();
	amd_check_microcode();
	EXPECT_FALSE(log.has("Zenbleed: please update your microcode for the most optimal fix"));
	EXPECT_TRUE(fake_cpu_msr(MSR_AMD64_DE_CFG) & (1ULL << MSR_AMD64_DE_CFG_ZEN2_FP_BACKUP_FIX_BIT));
}

TEST_F(Vendors, RdrandHidingIgnoredByTheHypervisor)
{
	fake_model m = zen();
	m.signature = 0x700f01;	/* family 0x16 */
	m.ecx1 |= B(31);
	program_model(m);
	fake_cpu_set_msr(MSR_AMD64_CPUID_FN_1, 1ULL << 62);
	fake_cpu_msr_ignore_writes(MSR_AMD64_CPUID_FN_1);
	early_cpu_init();
	identify_boot_cpu();

	EXPECT_TRUE(boot_cpu_has(X86_FEATURE_RDRAND));
	EXPECT_EQ(fake_cpu_msr_writes(MSR_AMD64_CPUID_FN_1), 1u);
	EXPECT_TRUE(log.has("BIOS may not properly restore RDRAND after suspend, but hypervisor does not support hiding RDRAND via CPUID."))
		<< log.all();
}

TEST_F(Vendors, TopologyExtensionsReenabledWhenTheBitSticks)
{
	fake_model m = zen();
	m.signature = 0x610f00;	/* family 0x15 model 0x10 */
	program_model(m);
	fake_cpu_set_msr(MSR_AMD64_TOPOEXT_CTL, 0);
	early_cpu_init();

	EXPECT_TRUE(boot_cpu_has(X86_FEATURE_TOPOEXT));
	EXPECT_TRUE(fake_cpu_msr(MSR_AMD64_TOPOEXT_CTL) & (1ULL << 54));
	EXPECT_TRUE(log.has("[Firmware Info]: CPU: Re-enabling disabled Topology Extensions Support."))
		<< log.all();
}

TEST_F(Vendors, StoreBypassBitOfLoadStoreConfigurationByFamily)
{
	const struct {
		u32 signature;
		u64 mask;
	} cases[] = {
		{ 0x610f00, 1ULL << 54 },	/* family 0x15 */
		{ 0x700f01, 1ULL << 33 },	/* family 0x16 */
		{ 0x800f11, 1ULL << 10 },	/* family 0x17 */
		{ 0x100f22, 0 },		/* family 0x10: none */
	};

	for (const auto &c : cases) {
		reset_cpu_state();
		x86_amd_ls_cfg_ssbd_mask = 0;
		fake_model m = zen();
		m.signature = c.signature;
		program_model(m);
		fake_cpu_set_msr(MSR_AMD64_LS_CFG, 0);
		early_cpu_init();
		EXPECT_EQ(x86_amd_ls_cfg_ssbd_mask, c.mask) << std::hex << c.signature;
		EXPECT_EQ(boot_cpu_has(X86_FEATURE_LS_CFG_SSBD), c.mask != 0);
	}
}

TEST_F(Vendors, CentaurPadlockUnitsAreEnabled)
{
	fake_model m = {};
	m.vendor = "CentaurHauls";
	m.max_leaf = 0xa;
	m.signature = 0x6fe;	/* family 6 model 0xf */
	m.edx1 = EDX1_BASE;
	m.max_ext_leaf = 0x80000008;
	m.edx_ext1 = EDX_EXT1_BASE;
	program_model(m);
	fake_cpu_set_cpuid(0xc0000000, 0, 0xc0000001, 0, 0, 0);
	/* ACE and RNG present, neither enabled.  (The fake does not turn the
	 * enabled bits on when the MSRs are written.) */
	fake_cpu_set_cpuid(0xc0000001, 0, 0, 0, 0, B(2) | B(6));
	fake_cpu_set_msr(MSR_VIA_FCR, 0);
	fake_cpu_set_msr(MSR_VIA_RNG, 0);
	early_cpu_init();
	identify_boot_cpu();

	EXPECT_TRUE(log.has("CPU: Enabled ACE h/w crypto")) << log.all();
	EXPECT_TRUE(log.has("CPU: Enabled h/w RNG"));
	EXPECT_EQ(fake_cpu_msr(MSR_VIA_FCR), 1ULL << 28);
	EXPECT_EQ(fake_cpu_msr(MSR_VIA_RNG), 1ULL << 6);
	/* The Centaur word is the leaf read again after the enabling. */
	EXPECT_EQ(boot_cpu_data.x86_capability[CPUID_C000_0001_EDX], B(2) | B(6));
	EXPECT_GE(fake_cpu_cpuid_count_leaf(0xc0000001), 2u);
	EXPECT_TRUE(boot_cpu_has(X86_FEATURE_REP_GOOD));
	EXPECT_EQ(boot_cpu_data.x86_cache_alignment, 128);
}

} // namespace
