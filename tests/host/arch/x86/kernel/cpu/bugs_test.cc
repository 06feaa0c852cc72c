/* Mitigation selection at boot: a fake processor is identified, the
 * early options of the command line are parsed, and check_bugs runs; the
 * cases compare the chosen states, the forced flags, the MSR values and
 * the printed lines. */
#include <asm/intel-family.h>
#include <asm/nospec-branch.h>
#include <asm/spec_ctrl.h>
#include <tarel/jump_label.h>

#include "cpu_host.h"

extern "C" int sysctl_unprivileged_bpf_disabled;
extern "C" bool spectre_v2_bad_module;

/* The scheduler's view of SMT, set by the cases. */
static bool test_smt_active;
extern "C" bool sched_smt_active(void)
{
	return test_smt_active;
}

/* RAM above half the cache-tag space, as the case's memory map has it:
 * the test's own, over the real map that other units bring along. */
static bool test_ram_above_half;
extern "C" bool e820__mapped_any(u64 start, u64 end, unsigned int type)
{
	return test_ram_above_half;
}

namespace {

/* A boot: the processor, its MSRs and the command line. */
struct boot_spec {
	fake_model model;
	u64 arch_cap = 0;	/* IA32_ARCH_CAPABILITIES; enumerated when non-zero */
	bool rtm = false;
	bool srbds_ctrl = false;
	bool hypervisor = false;
	int threads = 1;	/* logical processors per core (CPUID 1 EBX) */
	bool de_cfg = true;	/* AMD: the decode-configuration MSR exists */
	bool ls_cfg = false;	/* AMD: the load-store configuration MSR exists */
	u32 edx7_2 = 0;		/* CPUID 7.2 EDX */
	bool ram_above_half = false; /* RAM above half the cache-tag space */
	const char *cmdline = "";
};

boot_spec skylake_boot()
{
	boot_spec b;
	b.model = skylake();
	b.model.ebx7 &= ~B(11);
	return b;
}

boot_spec zen_boot()
{
	boot_spec b;
	b.model = zen();
	return b;
}

class Mitigations : public ::testing::Test {
protected:
	log_capture log;

	void SetUp() override
	{
		reset_cpu_state();
		reset_mitigations();
	}

	static void reset_mitigations()
	{
		x86_spec_ctrl_base = 0;
		this_cpu_write(x86_spec_ctrl_current, 0);
		x86_amd_ls_cfg_base = 0;
		x86_amd_ls_cfg_ssbd_mask = 0;
		spectre_v1_mitigation = SPECTRE_V1_MITIGATION_AUTO;
		spectre_v2_cmd = SPECTRE_V2_CMD_NONE;
		spectre_v2_enabled = SPECTRE_V2_NONE;
		spectre_v2_user_stibp = SPECTRE_V2_USER_NONE;
		spectre_v2_user_ibpb = SPECTRE_V2_USER_NONE;
		retbleed_cmd = RETBLEED_CMD_AUTO;
		retbleed_mitigation = RETBLEED_MITIGATION_NONE;
		ssb_mode = SPEC_STORE_BYPASS_NONE;
		l1tf_mitigation = L1TF_MITIGATION_FLUSH;
		mds_mitigation = MDS_MITIGATION_FULL;
		taa_mitigation = TAA_MITIGATION_VERW;
		mmio_mitigation = MMIO_MITIGATION_VERW;
		mds_nosmt = taa_nosmt = mmio_nosmt = false;
		srbds_mitigation = SRBDS_MITIGATION_FULL;
		srbds_off = false;
		tsx_ctrl_state = TSX_CTRL_NOT_SUPPORTED;
		sysctl_unprivileged_bpf_disabled = 2;
		test_smt_active = false;
		for (struct static_key_false *k : { &switch_mm_cond_ibpb, &switch_mm_always_ibpb,
						    &switch_to_cond_stibp, &mds_user_clear,
						    &mds_idle_clear, &mmio_stale_data_clear })
			static_branch_disable(k);
	}

	void boot(boot_spec b)
	{
		static char early[COMMAND_LINE_SIZE];

		reset_cpu_state();
		reset_mitigations();
		if (b.rtm)
			b.model.ebx7 |= B(11);
		if (b.srbds_ctrl)
			b.model.edx7 |= B(9);
		if (b.hypervisor)
			b.model.ecx1 |= B(31);
		if (b.arch_cap)
			b.model.edx7 |= B(29);
		else
			b.model.edx7 &= ~B(29);
		b.model.ebx1 = (b.model.ebx1 & ~0xff0000u) | ((u32)b.threads << 16);
		program_model(b.model);
		fake_cpu_set_cpuid(7, 2, 0, 0, 0, b.edx7_2);
		fake_cpu_set_e820_mapped(b.ram_above_half);
		test_ram_above_half = b.ram_above_half;

		fake_cpu_set_msr(MSR_IA32_SPEC_CTRL, 0);
		fake_cpu_set_msr(MSR_IA32_PRED_CMD, 0);
		fake_cpu_set_msr(MSR_IA32_MCU_OPT_CTRL, RNGDS_MITG_DIS);
		if (b.arch_cap)
			fake_cpu_set_msr(MSR_IA32_ARCH_CAPABILITIES, b.arch_cap);
		if (b.arch_cap & ARCH_CAP_TSX_CTRL_MSR)
			fake_cpu_set_msr(MSR_IA32_TSX_CTRL, 0);
		if (b.model.vendor[0] == 'A') {
			fake_cpu_set_msr(MSR_K7_HWCR, 1u << MSR_K7_HWCR_TSC_P0_BIT);
			if (b.de_cfg)
				fake_cpu_set_msr(MSR_AMD64_DE_CFG, 0);
			if (b.ls_cfg)
				fake_cpu_set_msr(MSR_AMD64_LS_CFG, 0x1000);
		}

		strcpy(boot_command_line, b.cmdline);
		log.start();
		early_cpu_init();
		strcpy(early, b.cmdline);
		parse_early_options(early);
		check_bugs();
	}

	bool forced(unsigned int f) const
	{
		return (cpu_caps_set[f / 32] >> (f % 32)) & 1;
	}
};

TEST_F(Mitigations, MitigationsOffOnAnAffectedProcessor)
{
	boot_spec b = skylake_boot();
	b.rtm = true;
	b.srbds_ctrl = true;
	b.cmdline = "mitigations=off";
	boot(b);

	EXPECT_TRUE(log.starting("Spectre V1 :").empty()) << log.all();
	EXPECT_TRUE(log.starting("RETBleed:").empty()) << log.all();
	/* Only the user-space part speaks for Spectre v2. */
	EXPECT_EQ(log.starting("Spectre V2 :"),
		  std::vector<std::string>{ "Spectre V2 : User space: Vulnerable" });
	EXPECT_TRUE(log.has("Speculative Store Bypass: Vulnerable"));
	EXPECT_TRUE(log.has("MDS: Vulnerable"));
	EXPECT_TRUE(log.has("TAA: Vulnerable"));
	EXPECT_TRUE(log.has("MMIO Stale Data: Vulnerable"));
	EXPECT_TRUE(log.has("SRBDS: Vulnerable"));

	EXPECT_EQ(spectre_v2_enabled, SPECTRE_V2_NONE);
	EXPECT_FALSE(static_key_enabled(&mds_user_clear));
	EXPECT_EQ(x86_spec_ctrl_base, 0u);
	/* SRBDS off: the random-number mitigation is switched off. */
	EXPECT_EQ(fake_cpu_msr(MSR_IA32_MCU_OPT_CTRL), RNGDS_MITG_DIS);
}

TEST_F(Mitigations, EibrsWithoutEnhancedIbrsSwitchesToAuto)
{
	boot(skylake_boot());
	const enum spectre_v2_mitigation auto_mode = spectre_v2_enabled;
	ASSERT_EQ(auto_mode, SPECTRE_V2_IBRS) << "Skylake: Retbleed makes AUTO choose IBRS";

	boot_spec b = skylake_boot();
	b.cmdline = "spectre_v2=eibrs";
	boot(b);
	EXPECT_TRUE(log.has("Spectre V2 : eibrs selected but CPU doesn't have eIBRS. Switching to AUTO select"))
		<< log.all();
	EXPECT_EQ(spectre_v2_cmd, SPECTRE_V2_CMD_AUTO);
	EXPECT_EQ(spectre_v2_enabled, auto_mode);
}

TEST_F(Mitigations, SpectreV2CommandTable)
{
	const struct {
		const char *why;
		boot_spec b;
		enum spectre_v2_mitigation mode;
		std::vector<std::string> lines; /* must all appear */
		std::vector<unsigned int> flags; /* forced on */
	} cases[] = {
		{ "retpoline on Skylake: not the secure choice, so it is named",
		  [] { auto b = skylake_boot(); b.cmdline = "spectre_v2=retpoline"; return b; }(),
		  SPECTRE_V2_RETPOLINE,
		  { "Spectre V2 : retpoline selected on command line.",
		    "Spectre V2 : Mitigation: Retpolines",
		    "Spectre V2 : Spectre v2 / SpectreRSB mitigation: Filling RSB on context switch",
		    "Spectre V2 : Spectre v2 / SpectreRSB : Filling RSB on VMEXIT",
		    "Spectre V2 : Enabling Restricted Speculation for firmware calls",
		    "RETBleed: WARNING: Spectre v2 mitigation leaves CPU vulnerable to RETBleed attacks, data leaks possible!",
		    "RETBleed: Vulnerable" },
		  { X86_FEATURE_RETPOLINE, X86_FEATURE_RSB_CTXSW, X86_FEATURE_RSB_VMEXIT,
		    X86_FEATURE_USE_IBRS_FW } },
		{ "on: IBRS against Retbleed, no firmware IBRS on top",
		  [] { auto b = skylake_boot(); b.cmdline = "spectre_v2=on"; return b; }(),
		  SPECTRE_V2_IBRS,
		  { "Spectre V2 : Mitigation: IBRS", "RETBleed: Mitigation: IBRS" },
		  { X86_FEATURE_KERNEL_IBRS, X86_FEATURE_RSB_VMEXIT } },
		{ "retbleed=off leaves AUTO to retpolines",
		  [] { auto b = skylake_boot(); b.cmdline = "retbleed=off"; return b; }(),
		  SPECTRE_V2_RETPOLINE, { "Spectre V2 : Mitigation: Retpolines" },
		  { X86_FEATURE_RETPOLINE } },
		{ "an unknown value",
		  [] { auto b = skylake_boot(); b.cmdline = "spectre_v2=bogus"; return b; }(),
		  SPECTRE_V2_IBRS,
		  { "Spectre V2 : unknown option (bogus). Switching to AUTO select" }, {} },
		{ "a value is matched whole, not as a prefix",
		  [] { auto b = skylake_boot(); b.cmdline = "spectre_v2=retpolinex"; return b; }(),
		  SPECTRE_V2_IBRS,
		  { "Spectre V2 : unknown option (retpolinex). Switching to AUTO select" }, {} },
		{ "ibrs on AMD",
		  [] { auto b = zen_boot(); b.cmdline = "spectre_v2=ibrs"; return b; }(),
		  SPECTRE_V2_RETPOLINE,
		  { "Spectre V2 : ibrs selected but not Intel CPU. Switching to AUTO select" }, {} },
		{ "LFENCE without a serializing LFENCE",
		  [] {
			  auto b = zen_boot();
			  b.de_cfg = false;
			  b.cmdline = "spectre_v2=retpoline,lfence";
			  return b;
		  }(),
		  SPECTRE_V2_RETPOLINE,
		  { "Spectre V2 : retpoline,lfence selected, but CPU doesn't have a serializing LFENCE. Switching to AUTO select" },
		  {} },
		{ "retpoline,amd means LFENCE, with its warning",
		  [] { auto b = zen_boot(); b.cmdline = "spectre_v2=retpoline,amd"; return b; }(),
		  SPECTRE_V2_LFENCE,
		  { "Spectre V2 : WARNING: LFENCE mitigation is not recommended for this CPU, data leaks possible!",
		    "Spectre V2 : Mitigation: LFENCE" },
		  { X86_FEATURE_RETPOLINE, X86_FEATURE_RETPOLINE_LFENCE } },
		{ "enhanced IBRS by default where the processor has it",
		  [] { auto b = skylake_boot(); b.arch_cap = ARCH_CAP_IBRS_ALL; return b; }(),
		  SPECTRE_V2_EIBRS,
		  { "Spectre V2 : Mitigation: Enhanced IBRS",
		    "Spectre V2 : Spectre v2 / PBRSB-eIBRS: Retire a single CALL on VMEXIT",
		    "RETBleed: Mitigation: Enhanced IBRS" },
		  { X86_FEATURE_RSB_VMEXIT_LITE } },
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.why);
		boot(c.b);
		EXPECT_EQ(spectre_v2_enabled, c.mode);
		for (const std::string &l : c.lines)
			EXPECT_TRUE(log.has(l)) << "missing: " << l << "\n" << log.all();
		for (unsigned int f : c.flags)
			EXPECT_TRUE(forced(f)) << "not forced: " << f;
		/* The IBRS modes own bit 0 of the speculation control. */
		const bool ibrs = c.mode == SPECTRE_V2_IBRS || c.mode == SPECTRE_V2_EIBRS;
		EXPECT_EQ(x86_spec_ctrl_base & SPEC_CTRL_IBRS, ibrs ? SPEC_CTRL_IBRS : 0);
		EXPECT_EQ(fake_cpu_msr(MSR_IA32_SPEC_CTRL) & SPEC_CTRL_IBRS, ibrs ? SPEC_CTRL_IBRS : 0);
	}
}

TEST_F(Mitigations, NoSpectreV2SelectsNothing)
{
	boot_spec b = skylake_boot();
	b.cmdline = "nospectre_v2 nospectre_v1";
	boot(b);

	EXPECT_EQ(spectre_v2_enabled, SPECTRE_V2_NONE);
	EXPECT_EQ(spectre_v1_mitigation, SPECTRE_V1_MITIGATION_NONE);
	EXPECT_FALSE(forced(X86_FEATURE_RSB_CTXSW));
	EXPECT_TRUE(log.has("Spectre V1 : Vulnerable: __user pointer sanitization and usercopy barriers only; no swapgs barriers"));
	EXPECT_EQ(log.starting("Spectre V2 :"),
		  std::vector<std::string>{ "Spectre V2 : User space: Vulnerable" });
}

TEST_F(Mitigations, EibrsWarnsWhenUnprivilegedBpfIsAllowed)
{
	boot_spec b = skylake_boot();
	b.arch_cap = ARCH_CAP_IBRS_ALL;
	boot(b);
	EXPECT_TRUE(log.starting("Spectre V2 : WARNING: Unprivileged eBPF").empty());

	sysctl_unprivileged_bpf_disabled = 0;
	log.start();
	unpriv_ebpf_notify(0);
	EXPECT_TRUE(log.has("Spectre V2 : WARNING: Unprivileged eBPF is enabled with eIBRS on, data leaks possible via Spectre v2 BHB attacks!"));
	log.start();
	unpriv_ebpf_notify(1);
	EXPECT_TRUE(log.lines().empty()) << "disabling never warns";
}

TEST_F(Mitigations, KernelReturnPredictionsOffWithEibrsAndRetpolines)
{
	boot_spec b = skylake_boot();
	b.arch_cap = ARCH_CAP_IBRS_ALL | ARCH_CAP_RRSBA;
	b.cmdline = "spectre_v2=eibrs,retpoline";
	boot(b);
	ASSERT_EQ(spectre_v2_enabled, SPECTRE_V2_EIBRS_RETPOLINE);
	EXPECT_FALSE(x86_spec_ctrl_base & SPEC_CTRL_RRSBA_DIS_S) << "without rrsba_ctrl nothing";

	b.edx7_2 = B(2);	/* rrsba_ctrl */
	boot(b);
	EXPECT_TRUE(x86_spec_ctrl_base & SPEC_CTRL_RRSBA_DIS_S);
	EXPECT_EQ(fake_cpu_msr(MSR_IA32_SPEC_CTRL), SPEC_CTRL_IBRS | SPEC_CTRL_RRSBA_DIS_S);

	/* Plain eIBRS keeps the alternate predictor. */
	b.cmdline = "spectre_v2=eibrs";
	boot(b);
	EXPECT_FALSE(x86_spec_ctrl_base & SPEC_CTRL_RRSBA_DIS_S);
}

TEST_F(Mitigations, AmdZenRetbleedVulnerableWithoutWarning)
{
	boot(zen_boot());

	EXPECT_TRUE(boot_cpu_has_bug(X86_BUG_RETBLEED));
	EXPECT_TRUE(log.has("RETBleed: Vulnerable")) << log.all();
	EXPECT_TRUE(log.starting("RETBleed: WARNING").empty());
	EXPECT_EQ(retbleed_mitigation, RETBLEED_MITIGATION_NONE);
	EXPECT_EQ(spectre_v2_enabled, SPECTRE_V2_RETPOLINE);
}

TEST_F(Mitigations, MdsOffAloneIsUndoneByTaa)
{
	boot_spec b = skylake_boot();
	b.rtm = true;
	b.cmdline = "mds=off";
	boot(b);

	EXPECT_EQ(mds_mitigation, MDS_MITIGATION_FULL);
	EXPECT_EQ(taa_mitigation, TAA_MITIGATION_VERW);
	EXPECT_TRUE(static_key_enabled(&mds_user_clear));
	EXPECT_TRUE(log.has("MDS: Mitigation: Clear CPU buffers")) << log.all();
	EXPECT_TRUE(log.has("TAA: Mitigation: Clear CPU buffers"));
}

TEST_F(Mitigations, AllThreeOffStayOff)
{
	boot_spec b = skylake_boot();
	b.rtm = true;
	b.cmdline = "mds=off tsx_async_abort=off mmio_stale_data=off";
	boot(b);

	EXPECT_EQ(mds_mitigation, MDS_MITIGATION_OFF);
	EXPECT_EQ(taa_mitigation, TAA_MITIGATION_OFF);
	EXPECT_EQ(mmio_mitigation, MMIO_MITIGATION_OFF);
	EXPECT_FALSE(static_key_enabled(&mds_user_clear));
	EXPECT_TRUE(log.has("MDS: Vulnerable"));
	EXPECT_TRUE(log.has("TAA: Vulnerable"));
	EXPECT_TRUE(log.has("MMIO Stale Data: Vulnerable"));
}

TEST_F(Mitigations, MdsWithoutMicrocodeAndMmioUnknown)
{
	boot_spec b = skylake_boot();
	b.model.edx7 &= ~B(10);	/* no md_clear */
	b.model.signature = 0x60690;	/* family 6 model 0x69: in neither MMIO list */
	boot(b);

	EXPECT_EQ(mds_mitigation, MDS_MITIGATION_VMWERV);
	EXPECT_TRUE(log.has("MDS: Vulnerable: Clear CPU buffers attempted, no microcode")) << log.all();
	EXPECT_TRUE(log.has("MMIO Stale Data: Unknown: No mitigations"));
	EXPECT_EQ(mmio_mitigation, MMIO_MITIGATION_OFF);
}

TEST_F(Mitigations, L1tfWithRamAboveHalfTheCacheAddressSpace)
{
	boot_spec b = skylake_boot();
	b.ram_above_half = true;
	boot(b);

	EXPECT_EQ(l1tf_mitigation, L1TF_MITIGATION_FLUSH);
	EXPECT_FALSE(forced(X86_FEATURE_L1TF_PTEINV));
	/* Skylake tags the L1 with 44 address bits whatever CPUID says. */
	EXPECT_EQ(boot_cpu_data.x86_phys_bits, 39);
	EXPECT_EQ(boot_cpu_data.x86_cache_bits, 44);
	EXPECT_TRUE(log.has("L1TF: System has more than MAX_PA/2 memory. L1TF mitigation not effective.")) << log.all();
	EXPECT_TRUE(log.has("L1TF: You may make it effective by booting the kernel with mem=8796093022208 parameter."));
	EXPECT_TRUE(log.has("L1TF: However, doing so will make a part of your RAM unusable."));
}

TEST_F(Mitigations, L1tfInvertsPageTableEntries)
{
	boot(skylake_boot());
	EXPECT_TRUE(forced(X86_FEATURE_L1TF_PTEINV));
	EXPECT_TRUE(log.starting("L1TF:").empty());
}

TEST_F(Mitigations, L1tfFullDisablesSmt)
{
	const struct {
		const char *cmdline;
		enum cpuhp_smt_control smt;
		const char *line;
	} cases[] = {
		{ "l1tf=full", CPU_SMT_DISABLED, "SMT: disabled" },
		{ "l1tf=full,force", CPU_SMT_FORCE_DISABLED, "SMT: Force disabled" },
		{ "l1tf=flush", CPU_SMT_ENABLED, nullptr },
		{ "mitigations=auto,nosmt", CPU_SMT_DISABLED, "SMT: disabled" },
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.cmdline);
		boot_spec b = skylake_boot();
		b.threads = 2;
		b.cmdline = c.cmdline;
		boot(b);
		EXPECT_EQ(cpu_smt_control, c.smt);
		if (c.line)
			EXPECT_TRUE(log.has(c.line)) << log.all();
	}
}

TEST_F(Mitigations, TsxAutoDisablesExactlyWithTaa)
{
	const struct {
		const char *why;
		u64 arch_cap;
		const char *cmdline;
		enum tsx_ctrl_states state;
	} cases[] = {
		{ "auto with TAA", ARCH_CAP_TSX_CTRL_MSR, "tsx=auto", TSX_CTRL_DISABLE },
		{ "auto without TAA", ARCH_CAP_TSX_CTRL_MSR | ARCH_CAP_TAA_NO, "tsx=auto", TSX_CTRL_ENABLE },
		{ "on", ARCH_CAP_TSX_CTRL_MSR, "tsx=on", TSX_CTRL_ENABLE },
		{ "absent", ARCH_CAP_TSX_CTRL_MSR | ARCH_CAP_TAA_NO, "", TSX_CTRL_DISABLE },
		{ "invalid", ARCH_CAP_TSX_CTRL_MSR | ARCH_CAP_TAA_NO, "tsx=maybe", TSX_CTRL_DISABLE },
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.why);
		boot_spec b = skylake_boot();
		b.rtm = true;
		b.model.ebx7 |= B(4);	/* hle */
		b.arch_cap = c.arch_cap;
		b.cmdline = c.cmdline;
		boot(b);

		EXPECT_EQ(tsx_ctrl_state, c.state);
		const u64 off = TSX_CTRL_RTM_DISABLE | TSX_CTRL_CPUID_CLEAR;
		if (c.state == TSX_CTRL_DISABLE) {
			EXPECT_EQ(fake_cpu_msr(MSR_IA32_TSX_CTRL), off);
			EXPECT_FALSE(boot_cpu_has(X86_FEATURE_RTM));
			EXPECT_FALSE(boot_cpu_has(X86_FEATURE_HLE));
			if (boot_cpu_has_bug(X86_BUG_TAA))
				EXPECT_TRUE(log.has("TAA: Mitigation: TSX disabled")) << log.all();
		} else {
			EXPECT_EQ(fake_cpu_msr(MSR_IA32_TSX_CTRL), 0u);
			EXPECT_TRUE(boot_cpu_has(X86_FEATURE_RTM));
		}
		EXPECT_TRUE(boot_cpu_has(X86_FEATURE_MSR_TSX_CTRL));
	}
	EXPECT_TRUE(log.has("tsx: invalid option, defaulting to off"));
}

TEST_F(Mitigations, StoreBypass)
{
	boot(skylake_boot());
	EXPECT_EQ(ssb_mode, SPEC_STORE_BYPASS_SECCOMP);
	EXPECT_TRUE(log.has("Speculative Store Bypass: Mitigation: Speculative Store Bypass disabled via prctl and seccomp"));

	boot_spec b = skylake_boot();
	b.cmdline = "spec_store_bypass_disable=on";
	boot(b);
	EXPECT_EQ(ssb_mode, SPEC_STORE_BYPASS_DISABLE);
	EXPECT_TRUE(x86_spec_ctrl_base & SPEC_CTRL_SSBD);
	EXPECT_TRUE(fake_cpu_msr(MSR_IA32_SPEC_CTRL) & SPEC_CTRL_SSBD);
	EXPECT_TRUE(forced(X86_FEATURE_SPEC_STORE_BYPASS_DISABLE));
	EXPECT_TRUE(log.has("Speculative Store Bypass: Mitigation: Speculative Store Bypass disabled"));

	b.cmdline = "spec_store_bypass_disable=sometimes";
	boot(b);
	EXPECT_TRUE(log.has("Speculative Store Bypass: unknown option (sometimes). Switching to AUTO select"));
	EXPECT_EQ(ssb_mode, SPEC_STORE_BYPASS_SECCOMP);

	b.cmdline = "nospec_store_bypass_disable";
	boot(b);
	EXPECT_EQ(ssb_mode, SPEC_STORE_BYPASS_NONE);
	EXPECT_TRUE(log.has("Speculative Store Bypass: Vulnerable"));
}

TEST_F(Mitigations, AmdStoreBypassThroughLoadStoreConfiguration)
{
	boot_spec b = zen_boot();
	b.ls_cfg = true;
	b.cmdline = "spec_store_bypass_disable=on";
	boot(b);

	EXPECT_TRUE(boot_cpu_has(X86_FEATURE_LS_CFG_SSBD));
	EXPECT_EQ(x86_amd_ls_cfg_ssbd_mask, 1ULL << 10) << "family 0x17: bit 10";
	EXPECT_EQ(ssb_mode, SPEC_STORE_BYPASS_DISABLE);
	EXPECT_EQ(fake_cpu_msr(MSR_AMD64_LS_CFG), 0x1000 | (1ULL << 10));
	EXPECT_EQ(x86_spec_ctrl_base & SPEC_CTRL_SSBD, 0u);
}

TEST_F(Mitigations, UserSpaceProtectionTable)
{
	const struct {
		const char *cmdline;
		enum spectre_v2_user_mitigation stibp, ibpb;
		bool always_ibpb;
		std::vector<std::string> lines;
	} cases[] = {
		{ "", SPECTRE_V2_USER_SECCOMP, SPECTRE_V2_USER_SECCOMP, false,
		  { "Spectre V2 : mitigation: Enabling conditional Indirect Branch Prediction Barrier",
		    "Spectre V2 : User space: Mitigation: STIBP via seccomp and prctl" } },
		{ "spectre_v2_user=on", SPECTRE_V2_USER_STRICT, SPECTRE_V2_USER_STRICT, true,
		  { "Spectre V2 : mitigation: Enabling always-on Indirect Branch Prediction Barrier",
		    "Spectre V2 : User space: Mitigation: STIBP protection" } },
		{ "spectre_v2_user=prctl", SPECTRE_V2_USER_PRCTL, SPECTRE_V2_USER_PRCTL, false,
		  { "Spectre V2 : spectre_v2_user=prctl forced on command line.",
		    "Spectre V2 : User space: Mitigation: STIBP via prctl" } },
		{ "spectre_v2_user=seccomp,ibpb", SPECTRE_V2_USER_SECCOMP, SPECTRE_V2_USER_STRICT, true,
		  { "Spectre V2 : mitigation: Enabling always-on Indirect Branch Prediction Barrier" } },
		{ "spectre_v2_user=off", SPECTRE_V2_USER_NONE, SPECTRE_V2_USER_NONE, false,
		  { "Spectre V2 : User space: Vulnerable" } },
		{ "spectre_v2_user=sometimes", SPECTRE_V2_USER_SECCOMP, SPECTRE_V2_USER_SECCOMP, false,
		  { "Spectre V2 : Unknown user space protection option (sometimes). Switching to AUTO select" } },
		{ "spectre_v2=on spectre_v2_user=off", SPECTRE_V2_USER_STRICT, SPECTRE_V2_USER_STRICT,
		  true, { "Spectre V2 : User space: Mitigation: STIBP protection" } },
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.cmdline);
		boot_spec b = skylake_boot();
		b.threads = 2;
		b.cmdline = c.cmdline;
		boot(b);
		EXPECT_EQ(spectre_v2_user_stibp, c.stibp);
		EXPECT_EQ(spectre_v2_user_ibpb, c.ibpb);
		EXPECT_EQ(static_key_enabled(&switch_mm_always_ibpb), c.always_ibpb);
		for (const std::string &l : c.lines)
			EXPECT_TRUE(log.has(l)) << "missing: " << l << "\n" << log.all();
	}
}

TEST_F(Mitigations, NoStibpWithoutSmt)
{
	boot(skylake_boot());	/* one thread per core */
	EXPECT_EQ(cpu_smt_control, CPU_SMT_NOT_SUPPORTED);
	EXPECT_EQ(spectre_v2_user_stibp, SPECTRE_V2_USER_NONE);
	EXPECT_EQ(spectre_v2_user_ibpb, SPECTRE_V2_USER_SECCOMP);
	EXPECT_TRUE(log.starting("Spectre V2 : User space").empty()) << log.all();
}

TEST_F(Mitigations, UpdateStibpMsrSetsAndClearsTheBit)
{
	fake_cpu_set_msr(MSR_IA32_SPEC_CTRL, 0);

	/* Base with STIBP: set it beside the other bits. */
	x86_spec_ctrl_base = SPEC_CTRL_IBRS | SPEC_CTRL_STIBP;
	this_cpu_write(x86_spec_ctrl_current, SPEC_CTRL_IBRS | SPEC_CTRL_SSBD);
	update_stibp_msr(nullptr);
	EXPECT_EQ(spec_ctrl_current(), SPEC_CTRL_IBRS | SPEC_CTRL_SSBD | SPEC_CTRL_STIBP);
	EXPECT_EQ(fake_cpu_msr(MSR_IA32_SPEC_CTRL), SPEC_CTRL_IBRS | SPEC_CTRL_SSBD | SPEC_CTRL_STIBP);

	/* Base without STIBP: the bit goes, the others stay. */
	x86_spec_ctrl_base = SPEC_CTRL_IBRS;
	update_stibp_msr(nullptr);
	EXPECT_EQ(spec_ctrl_current(), SPEC_CTRL_IBRS | SPEC_CTRL_SSBD);
	EXPECT_EQ(fake_cpu_msr(MSR_IA32_SPEC_CTRL), SPEC_CTRL_IBRS | SPEC_CTRL_SSBD);
}

TEST_F(Mitigations, StrictStibpFollowsSmt)
{
	boot_spec b = skylake_boot();
	b.threads = 2;
	b.cmdline = "spectre_v2_user=on";
	boot(b);
	ASSERT_EQ(spectre_v2_user_stibp, SPECTRE_V2_USER_STRICT);

	test_smt_active = true;
	log.start();
	arch_smt_update();
	EXPECT_TRUE(log.has("Spectre V2 : Update user space SMT mitigation: STIBP always-on")) << log.all();
	EXPECT_TRUE(fake_cpu_msr(MSR_IA32_SPEC_CTRL) & SPEC_CTRL_STIBP);

	test_smt_active = false;
	log.start();
	arch_smt_update();
	EXPECT_TRUE(log.has("Spectre V2 : Update user space SMT mitigation: STIBP off")) << log.all();
	EXPECT_FALSE(x86_spec_ctrl_base & SPEC_CTRL_STIBP);
	EXPECT_FALSE(fake_cpu_msr(MSR_IA32_SPEC_CTRL) & SPEC_CTRL_STIBP);
	EXPECT_TRUE(fake_cpu_msr(MSR_IA32_SPEC_CTRL) & SPEC_CTRL_IBRS) << "IBRS stays";

	/* No change, no message. */
	log.start();
	arch_smt_update();
	EXPECT_TRUE(log.lines().empty());
}

TEST_F(Mitigations, ConditionalStibpFollowsSmt)
{
	boot_spec b = skylake_boot();
	b.threads = 2;
	b.cmdline = "spectre_v2_user=prctl";
	boot(b);

	test_smt_active = true;
	arch_smt_update();
	EXPECT_TRUE(static_key_enabled(&switch_to_cond_stibp));
	test_smt_active = false;
	arch_smt_update();
	EXPECT_FALSE(static_key_enabled(&switch_to_cond_stibp));
}

TEST_F(Mitigations, Srbds)
{
	const struct {
		const char *why;
		bool srbds_ctrl, hypervisor;
		const char *cmdline;
		const char *line;
		u64 msr;
	} cases[] = {
		{ "microcode present", true, false, "", "SRBDS: Mitigation: Microcode", 0 },
		{ "srbds=off", true, false, "srbds=off", "SRBDS: Vulnerable", RNGDS_MITG_DIS },
		{ "no microcode", false, false, "", "SRBDS: Vulnerable: No microcode", RNGDS_MITG_DIS },
		{ "under a hypervisor", true, true, "", "SRBDS: Unknown: Dependent on hypervisor status",
		  RNGDS_MITG_DIS },
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.why);
		boot_spec b = skylake_boot();
		b.srbds_ctrl = c.srbds_ctrl;
		b.hypervisor = c.hypervisor;
		b.cmdline = c.cmdline;
		boot(b);
		EXPECT_TRUE(log.has(c.line)) << log.all();
		EXPECT_EQ(fake_cpu_msr(MSR_IA32_MCU_OPT_CTRL), c.msr);
	}
}

TEST_F(Mitigations, ModulesWithoutRetpolines)
{
	spectre_v2_bad_module = false;
	spectre_v2_enabled = SPECTRE_V2_NONE;
	EXPECT_TRUE(retpoline_module_ok(false));
	spectre_v2_enabled = SPECTRE_V2_RETPOLINE;
	EXPECT_TRUE(retpoline_module_ok(true));
	EXPECT_FALSE(spectre_v2_bad_module);

	log.start();
	EXPECT_FALSE(retpoline_module_ok(false));
	EXPECT_TRUE(spectre_v2_bad_module);
	EXPECT_TRUE(log.has("Spectre V2 : System may be vulnerable to spectre v2"));
}

TEST_F(Mitigations, UnaffectedProcessorPrintsNoFlawLines)
{
	/* An in-order Atom: only the multihit erratum. */
	boot_spec b = skylake_boot();
	b.model.signature = 0x30661;	/* family 6 model 0x36 */
	boot(b);

	for (const char *prefix : { "Spectre V1 :", "RETBleed:", "Speculative Store Bypass:", "L1TF:",
				    "MDS:", "TAA:", "MMIO Stale Data:", "SRBDS:" })
		EXPECT_TRUE(log.starting(prefix).empty()) << prefix << "\n" << log.all();
	EXPECT_EQ(spectre_v2_enabled, SPECTRE_V2_NONE);
	EXPECT_EQ(mds_mitigation, MDS_MITIGATION_OFF);
}

} // namespace
