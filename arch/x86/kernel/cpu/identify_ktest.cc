/* The boot processor's identification checked against CPUID itself, on
 * whatever processor the machine (or QEMU's -cpu model) offers.  Every
 * CPUID-derived capability word must equal its register except for the
 * bits that identification forces or clears on purpose: the forced masks,
 * the vendor set-up's per-record corrections, and leaves beyond the
 * reported maximum. */
#include <asm/cmdline.h>
#include <asm/cpufeature.h>
#include <asm/msr.h>
#include <asm/nospec-branch.h>
#include <asm/processor.h>
#include <asm/processor-flags.h>
#include <asm/spec_ctrl.h>
#include <asm/special_insns.h>
#include <tarel/ctype.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/string.h>

#include "cpu.h"

namespace {

constexpr u32 bit(unsigned int feature)
{
	return 1u << (feature % 32);
}

bool on_command_line(const char *option)
{
	return cmdline_find_option_bool(saved_command_line, option) > 0;
}

void identified(struct ktest_case *tc)
{
	KTEST_EXPECT(tc, boot_cpu_data.initialized);
	KTEST_EXPECT(tc, boot_cpu_has(X86_FEATURE_CPUID));
	KTEST_EXPECT(tc, boot_cpu_has(X86_FEATURE_ALWAYS));
	KTEST_EXPECT(tc, boot_cpu_has(X86_FEATURE_NOPL));
	KTEST_EXPECT(tc, !boot_cpu_has(X86_FEATURE_LA57));
}

void vendor_family_model(struct ktest_case *tc)
{
	u32 level, vendor[3], sig, ebx, ecx, edx;
	char id[13];

	cpuid(0, &level, &vendor[0], &vendor[2], &vendor[1]);
	memcpy(id, vendor, 12);
	id[12] = '\0';

	KTEST_EXPECT(tc, !strcmp(boot_cpu_data.x86_vendor_id, id));
	KTEST_EXPECT_EQ(tc, (u32)boot_cpu_data.cpuid_level, level);
	if (!strcmp(id, "GenuineIntel"))
		KTEST_EXPECT_EQ(tc, boot_cpu_data.x86_vendor, X86_VENDOR_INTEL);
	else if (!strcmp(id, "AuthenticAMD"))
		KTEST_EXPECT_EQ(tc, boot_cpu_data.x86_vendor, X86_VENDOR_AMD);
	else if (!strcmp(id, "CentaurHauls"))
		KTEST_EXPECT_EQ(tc, boot_cpu_data.x86_vendor, X86_VENDOR_CENTAUR);
	else
		KTEST_EXPECT_EQ(tc, boot_cpu_data.x86_vendor, X86_VENDOR_UNKNOWN);

	cpuid(1, &sig, &ebx, &ecx, &edx);
	/* Family from bits 11:8, plus 27:20 for family 15; model from 7:4,
	 * plus 19:16 above them from family 6 on. */
	u32 family = (sig >> 8) & 0xf;
	if (family == 0xf)
		family += (sig >> 20) & 0xff;
	u32 model = (sig >> 4) & 0xf;
	if (family >= 6)
		model |= ((sig >> 16) & 0xf) << 4;

	KTEST_EXPECT_EQ(tc, boot_cpu_data.x86, family);
	KTEST_EXPECT_EQ(tc, boot_cpu_data.x86_model, model);
	KTEST_EXPECT_EQ(tc, boot_cpu_data.x86_stepping, sig & 0xf);
	KTEST_EXPECT_EQ(tc, boot_cpu_data.initial_apicid, (ebx >> 24) & 0xff);
	if (edx & bit(X86_FEATURE_CLFLUSH))
		KTEST_EXPECT_EQ(tc, boot_cpu_data.x86_clflush_size, ((ebx >> 8) & 0xff) * 8);
	ktest_note(tc, "%s family 0x%x model 0x%x stepping 0x%x: %s", id, family, model,
		   sig & 0xf, boot_cpu_data.x86_model_id);
}

void address_sizes_and_model_name(struct ktest_case *tc)
{
	u32 ext = cpuid_eax(0x80000000);

	KTEST_EXPECT_EQ(tc, boot_cpu_data.extended_cpuid_level, ext);
	if (ext >= 0x80000008) {
		u32 eax = cpuid_eax(0x80000008);

		KTEST_EXPECT_EQ(tc, boot_cpu_data.x86_virt_bits, (eax >> 8) & 0xff);
		/* Memory encryption takes physical bits away. */
		if (!boot_cpu_has(X86_FEATURE_SME) && !boot_cpu_has(X86_FEATURE_TME))
			KTEST_EXPECT_EQ(tc, boot_cpu_data.x86_phys_bits, eax & 0xff);
	}

	if (ext < 0x80000004) {
		char name[8];

		snprintf(name, sizeof(name), "%02x/%02x", boot_cpu_data.x86, boot_cpu_data.x86_model);
		KTEST_EXPECT(tc, !strcmp(boot_cpu_data.x86_model_id, name));
		return;
	}

	/* The brand string without leading blanks and trailing space. */
	u32 v[13] = {};
	cpuid(0x80000002, &v[0], &v[1], &v[2], &v[3]);
	cpuid(0x80000003, &v[4], &v[5], &v[6], &v[7]);
	cpuid(0x80000004, &v[8], &v[9], &v[10], &v[11]);
	const char *p = (const char *)v;
	while (*p == ' ')
		p++;
	size_t len = strlen(p);
	while (len && isspace(p[len - 1]))
		len--;
	if (!len) {
		KTEST_EXPECT(tc, boot_cpu_data.x86_model_id[0]);
		return;
	}
	KTEST_EXPECT_EQ(tc, strlen(boot_cpu_data.x86_model_id), len);
	KTEST_EXPECT(tc, !strncmp(boot_cpu_data.x86_model_id, p, len));
}

/* One CPUID-filled word: its leaf, subleaf and register. */
struct word_source {
	int word;
	u32 leaf, subleaf;
	int reg; /* 0 EAX .. 3 EDX */
};

constexpr word_source word_sources[] = {
	{ CPUID_1_EDX, 0x00000001, 0, 3 },
	{ CPUID_8000_0001_EDX, 0x80000001, 0, 3 },
	{ CPUID_1_ECX, 0x00000001, 0, 2 },
	{ CPUID_8000_0001_ECX, 0x80000001, 0, 2 },
	{ CPUID_7_0_EBX, 0x00000007, 0, 1 },
	{ CPUID_D_1_EAX, 0x0000000d, 1, 0 },
	{ CPUID_8000_0008_EBX, 0x80000008, 0, 1 },
	{ CPUID_6_EAX, 0x00000006, 0, 0 },
	{ CPUID_8000_000A_EDX, 0x8000000a, 0, 3 },
	{ CPUID_7_ECX, 0x00000007, 0, 2 },
	{ CPUID_8000_0007_EBX, 0x80000007, 0, 1 },
	{ CPUID_7_EDX, 0x00000007, 0, 3 },
};

/* Bits of a word that identification may set or clear in the boot record
 * itself (beyond the forced masks), by vendor and by what else it found. */
u32 record_corrections(int word)
{
	const struct cpuinfo_x86 *c = &boot_cpu_data;
	u32 allow = 0;

	switch (word) {
	case CPUID_1_EDX:
		if (c->x86_vendor == X86_VENDOR_AMD)
			allow |= 1u << 31;	/* pbe is reserved on AMD */
		if (c->x86_vendor == X86_VENDOR_INTEL && c->x86 == 6)
			allow |= bit(X86_FEATURE_PAT) | bit(X86_FEATURE_PSE);	/* errata */
		break;
	case CPUID_1_ECX:
		/* Leaves beyond the basic maximum take their features away;
		 * AMD may hide RDRAND. */
		allow |= bit(X86_FEATURE_MONITOR) | bit(X86_FEATURE_DCA) | bit(X86_FEATURE_XSAVE);
		if (c->x86_vendor == X86_VENDOR_AMD)
			allow |= bit(X86_FEATURE_RDRAND);
		if (!cpu_has(c, X86_FEATURE_XSAVE))
			allow |= bit(X86_FEATURE_AVX) | bit(X86_FEATURE_FMA);
		break;
	case CPUID_8000_0001_ECX:
		if (c->x86_vendor == X86_VENDOR_AMD)
			allow |= bit(X86_FEATURE_3DNOWPREFETCH) | bit(X86_FEATURE_LAHF_LM) |
				 bit(X86_FEATURE_TOPOEXT);
		break;
	case CPUID_8000_0008_EBX:
		if (cpu_has(c, X86_FEATURE_AMD_SSBD))
			allow |= bit(X86_FEATURE_VIRT_SSBD);
		break;
	case CPUID_6_EAX:
		if (c->x86_vendor == X86_VENDOR_AMD)
			allow |= bit(X86_FEATURE_ARAT);
		break;
	case CPUID_7_0_EBX:
	case CPUID_7_ECX:
	case CPUID_7_EDX:
	case CPUID_D_1_EAX:
		/* Everything XSAVE carries goes with it. */
		if (!cpu_has(c, X86_FEATURE_XSAVE))
			allow = ~0u;
		break;
	}
	return allow;
}

void capability_words_match_cpuid(struct ktest_case *tc)
{
	const struct cpuinfo_x86 *c = &boot_cpu_data;

	for (const word_source &s : word_sources) {
		u32 regs[4] = {};
		bool in_range = (s.leaf & 0x80000000) ? c->extended_cpuid_level >= s.leaf
						       : (u32)c->cpuid_level >= s.leaf;
		u32 forced_off = cpu_caps_cleared[s.word], forced_on = cpu_caps_set[s.word];
		u32 have = c->x86_capability[s.word];

		if (in_range)
			cpuid_count(s.leaf, (int)s.subleaf, &regs[0], &regs[1], &regs[2], &regs[3]);
		/* A leaf beyond the maximum contributes nothing. */
		u32 want = in_range ? regs[s.reg] : 0;
		u32 allowed = forced_off | forced_on | record_corrections(s.word);

		KTEST_EXPECT_EQ(tc, (have ^ want) & ~allowed, 0u);
		KTEST_EXPECT_EQ(tc, have & forced_off, 0u);
		KTEST_EXPECT_EQ(tc, have & forced_on, forced_on);
		if ((have ^ want) & ~allowed)
			ktest_note(tc, "word %d: record %08x, CPUID 0x%x.%u %08x", s.word, have, s.leaf,
				   s.subleaf, want);
	}
}

void scattered_flags_match_cpuid(struct ktest_case *tc)
{
	static const struct {
		unsigned int feature;
		u32 leaf, subleaf;
		int reg, bit;
	} scattered[] = {
		{ X86_FEATURE_APERFMPERF, 0x6, 0, 2, 0 },
		{ X86_FEATURE_EPB, 0x6, 0, 2, 3 },
		{ X86_FEATURE_RRSBA_CTRL, 0x7, 2, 3, 2 },
		{ X86_FEATURE_CAT_L3, 0x10, 0, 1, 1 },
		{ X86_FEATURE_HW_PSTATE, 0x80000007, 0, 3, 7 },
		{ X86_FEATURE_CPB, 0x80000007, 0, 3, 9 },
		{ X86_FEATURE_SME, 0x8000001f, 0, 0, 0 },
		{ X86_FEATURE_SEV, 0x8000001f, 0, 0, 1 },
	};

	for (const auto &s : scattered) {
		u32 max = cpuid_eax(s.leaf & 0x80000000);
		u32 regs[4] = {};

		if (max >= s.leaf)
			cpuid_count(s.leaf, (int)s.subleaf, &regs[0], &regs[1], &regs[2], &regs[3]);
		bool want = (regs[s.reg] >> s.bit) & 1;
		bool forced = ((cpu_caps_cleared[s.feature / 32] | cpu_caps_set[s.feature / 32]) >>
			       (s.feature % 32)) & 1;
		/* Zen sets core boost itself outside a hypervisor. */
		bool vendor = s.feature == X86_FEATURE_CPB && boot_cpu_has(X86_FEATURE_ZEN);

		if (!forced && !vendor)
			KTEST_EXPECT_EQ(tc, boot_cpu_has(s.feature), want);
	}
}

void every_bug_is_forced(struct ktest_case *tc)
{
	/* The flaw bits are forced for every processor; vendor set-up may add
	 * errata of its own to the record. */
	KTEST_EXPECT_EQ(tc, boot_cpu_data.x86_capability[NCAPINTS] & cpu_caps_set[NCAPINTS],
			cpu_caps_set[NCAPINTS]);
	/* Meltdown and L1TF come only from a processor that speculates. */
	if (boot_cpu_has_bug(X86_BUG_CPU_MELTDOWN) || boot_cpu_has_bug(X86_BUG_L1TF))
		KTEST_EXPECT(tc, boot_cpu_has_bug(X86_BUG_SPECTRE_V2));
	if (boot_cpu_has_bug(X86_BUG_L1TF))
		KTEST_EXPECT(tc, boot_cpu_has_bug(X86_BUG_CPU_MELTDOWN));
	if (x86_read_arch_cap_msr() & ARCH_CAP_RDCL_NO)
		KTEST_EXPECT(tc, !boot_cpu_has_bug(X86_BUG_CPU_MELTDOWN));
}

void control_register_features(struct ktest_case *tc)
{
	unsigned long cr4 = native_read_cr4();
	bool nopku = on_command_line("nopku");

	KTEST_EXPECT_EQ(tc, !!(cr4 & X86_CR4_SMEP), boot_cpu_has(X86_FEATURE_SMEP));
	KTEST_EXPECT_EQ(tc, !!(cr4 & X86_CR4_SMAP), boot_cpu_has(X86_FEATURE_SMAP));
	KTEST_EXPECT_EQ(tc, !!(cr4 & X86_CR4_UMIP), boot_cpu_has(X86_FEATURE_UMIP));
	KTEST_EXPECT_EQ(tc, !!(cr4 & X86_CR4_PKE), boot_cpu_has(X86_FEATURE_PKU) && !nopku);
	KTEST_EXPECT_EQ(tc, boot_cpu_has(X86_FEATURE_OSPKE), !!(cr4 & X86_CR4_PKE));
	KTEST_EXPECT_EQ(tc, pku_disabled, nopku);
	/* The option is tested where the processor has protection keys. */
	if (nopku)
		KTEST_EXPECT(tc, cpuid_ecx(7) & bit(X86_FEATURE_PKU));
}

void speculation_control_msr(struct ktest_case *tc)
{
	u64 val;

	if (!boot_cpu_has(X86_FEATURE_MSR_SPEC_CTRL)) {
		KTEST_EXPECT_EQ(tc, x86_spec_ctrl_base, 0u);
		return;
	}
	KTEST_ASSERT(tc, !rdmsrl_safe(MSR_IA32_SPEC_CTRL, &val));
	KTEST_EXPECT_EQ(tc, val, spec_ctrl_current());
	KTEST_EXPECT_EQ(tc, val, x86_spec_ctrl_base);
	const bool ibrs_mode = spectre_v2_enabled == SPECTRE_V2_IBRS ||
			       spectre_v2_enabled == SPECTRE_V2_EIBRS ||
			       spectre_v2_enabled == SPECTRE_V2_EIBRS_RETPOLINE ||
			       spectre_v2_enabled == SPECTRE_V2_EIBRS_LFENCE;
	KTEST_EXPECT_EQ(tc, !!(val & SPEC_CTRL_IBRS), ibrs_mode);
}

void mitigations_follow_the_flaws(struct ktest_case *tc)
{
	bool off = on_command_line("mitigations=off");

	if (!boot_cpu_has_bug(X86_BUG_SPECTRE_V2) || off)
		KTEST_EXPECT_EQ(tc, spectre_v2_enabled, SPECTRE_V2_NONE);
	else
		KTEST_EXPECT(tc, spectre_v2_enabled != SPECTRE_V2_NONE);
	if (boot_cpu_has_bug(X86_BUG_SPECTRE_V2) && !off)
		KTEST_EXPECT(tc, boot_cpu_has(X86_FEATURE_RSB_CTXSW));
	if (!boot_cpu_has_bug(X86_BUG_MDS))
		KTEST_EXPECT_EQ(tc, mds_mitigation, MDS_MITIGATION_OFF);
	if (boot_cpu_has_bug(X86_BUG_L1TF) && !off)
		KTEST_EXPECT(tc, boot_cpu_has(X86_FEATURE_L1TF_PTEINV));
}

struct ktest_case cpuid_cases[] = {
	KTEST_CASE(identified),
	KTEST_CASE(vendor_family_model),
	KTEST_CASE(address_sizes_and_model_name),
	KTEST_CASE(capability_words_match_cpuid),
	KTEST_CASE(scattered_flags_match_cpuid),
	KTEST_CASE(every_bug_is_forced),
	KTEST_CASE(control_register_features),
	KTEST_CASE(speculation_control_msr),
	KTEST_CASE(mitigations_follow_the_flaws),
};

} // namespace

KTEST_SUITE(cpuid, cpuid_cases);
