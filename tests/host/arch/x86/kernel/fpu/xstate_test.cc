/* XSAVE start-up on the fake processor: which components reach XCR0,
 * their offsets in the standard and compacted formats, the start-up's
 * reports and checks, and the options that turn FPU features off. */
#include "../cpu/cpu_host.h"

#include <algorithm>
#include <string>

#include <asm/fpu/internal.h>
#include <asm/fpu/xstate.h>
#include <asm/processor-flags.h>
#include <asm/special_insns.h>
#include <asm/tlbflush.h>

#include "support/fake_fpu.h"

extern "C" {
void fpu__xstate_host_reset(void);
extern unsigned int tarel_host_warn_count;
extern char tarel_host_warn_text[16][256];
}

namespace {

/* One component as CPUID leaf 0xd describes it. */
struct comp {
	int nr;
	u32 size, offset, ecx;
};

/* A processor's XSAVE description. */
struct xsave_chip {
	u64 supported;       /* CPUID(0xd, 0) EDX:EAX */
	u32 std_size;        /* CPUID(0xd, 0) EBX: for the enabled set */
	u32 compacted_size;  /* CPUID(0xd, 1) EBX */
	bool xsaves;
	std::vector<comp> comps;
};

/* QEMU's "max" model: x87, SSE, AVX, MPX and PKRU, standard format. */
xsave_chip qemu_max()
{
	return { 0x21f, 2696, 0, false,
		 { { 2, 256, 576, 0 }, { 3, 64, 960, 0 }, { 4, 64, 1024, 0 }, { 9, 8, 2688, 0 } } };
}

/* Components 0, 1, 2, 5, 6, 7 in the compacted format. */
xsave_chip avx512_compacted()
{
	return { 0xe7, 2688, 2432, true,
		 { { 2, 256, 576, 0 }, { 5, 64, 1088, 0 }, { 6, 512, 1152, 0 }, { 7, 1024, 1664, 0 } } };
}

class Xstate : public ::testing::Test {
protected:
	log_capture log;
	unsigned int warns_before = 0;

	void SetUp() override
	{
		reset_cpu_state();
		fake_fpu_reset();
		fpu__xstate_host_reset();
		log.start();
	}

	void program(const xsave_chip &chip)
	{
		static const unsigned int caps[] = {
			X86_FEATURE_FPU, X86_FEATURE_FXSR, X86_FEATURE_SSE, X86_FEATURE_XSAVE,
			X86_FEATURE_AVX, X86_FEATURE_MPX, X86_FEATURE_AVX512F, X86_FEATURE_PKU,
			X86_FEATURE_INTEL_PT, X86_FEATURE_CPUID,
		};

		boot_cpu_data.cpuid_level = 0xd;
		for (unsigned int cap : caps)
			set_cpu_cap(&boot_cpu_data, cap);
		if (chip.xsaves)
			set_cpu_cap(&boot_cpu_data, X86_FEATURE_XSAVES);
		fake_cpu_set_cpuid(0xd, 0, (u32)chip.supported, chip.std_size, chip.std_size,
				   (u32)(chip.supported >> 32));
		fake_cpu_set_cpuid(0xd, 1, chip.xsaves ? 0xf : 0x5, chip.compacted_size, 0, 0);
		for (const comp &c : chip.comps)
			fake_cpu_set_cpuid(0xd, (u32)c.nr, c.size, c.offset, c.ecx, 0);
		warns_before = tarel_host_warn_count;
		/* The start-up's legacy step comes first. */
		fpstate_init(&init_fpstate);
	}

	/* The warnings since program(). */
	std::vector<std::string> warnings() const
	{
		std::vector<std::string> out;

		for (unsigned int i = warns_before; i < tarel_host_warn_count; i++)
			out.push_back(tarel_host_warn_text[i % 16]);
		return out;
	}

	unsigned int warnings_with(const std::string &text) const
	{
		unsigned int n = 0;

		for (const std::string &w : warnings())
			if (w.find(text) != std::string::npos)
				n++;
		return n;
	}
};

TEST_F(Xstate, QemuMaxStandardLayoutAndReports)
{
	program(qemu_max());
	fpu__init_system_xstate();

	EXPECT_EQ(xfeatures_mask, 0x21fu);
	EXPECT_EQ(fake_fpu_xcr0(), 0x21fu);
	EXPECT_TRUE(native_read_cr4() & X86_CR4_OSXSAVE);
	EXPECT_EQ(fpu_kernel_xstate_size, 2696u);
	EXPECT_EQ(fpu_user_xstate_size, 2696u);
	EXPECT_EQ(xstate_comp_offsets[3], 960u);
	EXPECT_EQ(xstate_fx_sw_bytes[0], 0x21fu);

	for (const char *line : {
		     "x86/fpu: Supporting XSAVE feature 0x001: 'x87 floating point registers'",
		     "x86/fpu: Supporting XSAVE feature 0x002: 'SSE registers'",
		     "x86/fpu: Supporting XSAVE feature 0x004: 'AVX registers'",
		     "x86/fpu: Supporting XSAVE feature 0x008: 'MPX bounds registers'",
		     "x86/fpu: Supporting XSAVE feature 0x010: 'MPX CSR'",
		     "x86/fpu: Supporting XSAVE feature 0x200: 'Protection Keys User registers'",
		     "x86/fpu: xstate_offset[2]:  576, xstate_sizes[2]:  256",
		     "x86/fpu: xstate_offset[3]:  960, xstate_sizes[3]:   64",
		     "x86/fpu: xstate_offset[4]: 1024, xstate_sizes[4]:   64",
		     "x86/fpu: xstate_offset[9]: 2688, xstate_sizes[9]:    8",
		     "x86/fpu: Enabled xstate features 0x21f, context size is 2696 bytes, using 'standard' format.",
	     })
		EXPECT_TRUE(log.has(line)) << line << "\n" << log.all();
	EXPECT_EQ(warnings_with("XSAVE consistency problem"), 0u);

	/* The init image: the hardware's legacy init values, no component
	 * present. */
	EXPECT_EQ(init_fpstate.fxsave.cwd, 0x37f);
	EXPECT_EQ(init_fpstate.fxsave.mxcsr, 0x1f80u);
	EXPECT_EQ(init_fpstate.xsave.header.xfeatures, 0u);
}

TEST_F(Xstate, CompactedOffsetsFollowTheEnabledSizes)
{
	program(avx512_compacted());
	fpu__init_system_xstate();

	EXPECT_EQ(xfeatures_mask, 0xe7u);
	const unsigned int want[][2] = { { 2, 576 }, { 3, 832 }, { 4, 832 }, { 5, 832 }, { 6, 896 }, { 7, 1408 } };
	for (const auto &w : want)
		EXPECT_EQ(xstate_comp_offsets[w[0]], w[1]) << "component " << w[0];
	EXPECT_EQ(fpu_kernel_xstate_size, 2432u);
	EXPECT_EQ(fpu_user_xstate_size, 2688u);
	EXPECT_TRUE(log.has("x86/fpu: Enabled xstate features 0xe7, context size is 2432 bytes, using 'compacted' format."))
		<< log.all();
	EXPECT_EQ(warnings_with("XSAVE consistency problem"), 0u);
	EXPECT_EQ(init_fpstate.xsave.header.xcomp_bv, XCOMP_BV_COMPACTED_FORMAT | 0xe7);
}

TEST_F(Xstate, AlignedComponentStartsAtTheNextMultipleOf64)
{
	/* YMM shortened to 200 bytes (a consistency report of its own), so
	 * that MPX's bound registers would start at 776 unaligned. */
	xsave_chip chip = { 0x1f, 1088, 904, true,
			    { { 2, 200, 576, 0 }, { 3, 64, 960, 2 }, { 4, 64, 1024, 0 } } };

	program(chip);
	fpu__init_system_xstate();

	EXPECT_EQ(xstate_comp_offsets[3], 832u); /* not 776 */
	EXPECT_EQ(xstate_comp_offsets[4], 896u); /* unaligned: right after */
}

TEST_F(Xstate, MisorderedSubleafWarnsOnceWithTheLastGoodOffset)
{
	xsave_chip chip = qemu_max();

	chip.comps[1].offset = 500; /* BNDREGS before YMM */
	chip.comps[2].offset = 400;
	program(chip);
	fpu__init_system_xstate();

	EXPECT_EQ(warnings_with("x86/fpu: misordered xstate at 576"), 1u);
	EXPECT_EQ(warnings_with("misordered"), 1u);
}

TEST_F(Xstate, WrongComponentSizeDumpsTheLeavesOnce)
{
	xsave_chip chip = qemu_max();

	chip.comps[0].size = 128; /* YMM */
	chip.comps[1].size = 32;  /* BNDREGS: a second mismatch */
	program(chip);
	fpu__init_system_xstate();

	EXPECT_EQ(warnings_with("XFEATURE_YMM: struct is 256 bytes, cpu state 128 bytes"), 1u);
	EXPECT_EQ(warnings_with("XSAVE consistency problem, dumping leaves"), 1u);
	std::vector<std::string> dump = log.starting("CPUID[0d, ");
	ASSERT_EQ(dump.size(), 20u) << log.all();
	EXPECT_EQ(dump[0], "CPUID[0d, 00]: eax=0000021f ebx=00000a88 ecx=00000a88 edx=00000000");
	EXPECT_EQ(dump[2], "CPUID[0d, 02]: eax=00000080 ebx=00000240 ecx=00000000 edx=00000000");
}

TEST_F(Xstate, NoFpSseComponentsKeepsFxsave)
{
	xsave_chip chip = qemu_max();

	chip.supported = 0x1;
	program(chip);
	fpu__init_system_xstate();

	EXPECT_TRUE(log.has("x86/fpu: FP/SSE not present amongst the CPU's xstate features: 0x1."))
		<< log.all();
	EXPECT_EQ(log.starting("x86/fpu: FP/SSE not present").size(), 1u);
	EXPECT_EQ(fake_fpu_xcr0(), 0u);
	EXPECT_FALSE(native_read_cr4() & X86_CR4_OSXSAVE);
	EXPECT_EQ(xfeatures_mask, 0u);
	EXPECT_EQ(fpu_kernel_xstate_size, 512u);
	EXPECT_EQ(fpu_user_xstate_size, 512u);
	EXPECT_FALSE(boot_cpu_has(X86_FEATURE_XSAVE));
}

TEST_F(Xstate, OversizedAreaDisablesXsave)
{
	xsave_chip chip = qemu_max();

	chip.std_size = 5000;
	program(chip);
	fpu__init_system_xstate();

	EXPECT_TRUE(log.has("x86/fpu: xstate buffer too small (4096 < 5000), disabling xsave"))
		<< log.all();
	EXPECT_EQ(xfeatures_mask, 0u);
	EXPECT_FALSE(native_read_cr4() & X86_CR4_OSXSAVE);
	EXPECT_FALSE(boot_cpu_has(X86_FEATURE_XSAVE));
	EXPECT_EQ(fpu_kernel_xstate_size, 512u);
}

TEST_F(Xstate, ProcessorTraceNeverReachesXcr0)
{
	xsave_chip chip = qemu_max();

	chip.supported |= XFEATURE_MASK_PT;
	chip.comps.push_back({ 8, 128, 0, 1 });
	program(chip);
	fpu__init_system_xstate();

	EXPECT_EQ(xfeatures_mask & XFEATURE_MASK_PT, 0u);
	EXPECT_EQ(fake_fpu_xcr0() & XFEATURE_MASK_PT, 0u);
	EXPECT_EQ(fake_fpu_xcr0(), 0x21fu);
}

TEST_F(Xstate, ComponentsNeedTheirCapability)
{
	program(qemu_max());
	clear_cpu_cap(&boot_cpu_data, X86_FEATURE_PKU);
	fpu__init_system_xstate();

	EXPECT_EQ(xfeatures_mask, 0x1fu);
}

TEST_F(Xstate, HasXfeaturesNamesTheHighestMissing)
{
	const char *name = nullptr;

	program(qemu_max());
	fpu__init_system_xstate();

	EXPECT_EQ(cpu_has_xfeatures(XFEATURE_MASK_YMM | XFEATURE_MASK_OPMASK | XFEATURE_MASK_Hi16_ZMM, &name), 0);
	EXPECT_STREQ(name, "AVX-512 ZMM_Hi256");
	EXPECT_EQ(cpu_has_xfeatures(XFEATURE_MASK_FPSSE | XFEATURE_MASK_YMM, &name), 1);
	EXPECT_STREQ(name, "AVX registers");
}

/* --- Boot options --- */

class FpuOptions : public Xstate {};

TEST_F(FpuOptions, ClearcpuidTakesSingleNumbersOnly)
{
	struct {
		const char *cmdline;
		const char *line;
		std::vector<unsigned int> cleared, kept;
	} cases[] = {
		{ "clearcpuid=1,2-4", "Clearing CPUID bits: vme", { 1 }, { 2, 3, 4 } },
		{ "clearcpuid=700", "Clearing CPUID bits:", {}, {} },
		{ "clearcpuid=1,3", "Clearing CPUID bits: vme pse", { 1, 3 }, { 2 } },
		/* What every 64-bit processor has stays: clearing it would
		 * halt the machine before any console. */
		{ "clearcpuid=0,24,25,26,4", "Clearing CPUID bits: tsc", { 4 }, { 0, 24, 25, 26 } },
		{ "clearcpuid=18446744073709551616", "Clearing CPUID bits:", {}, { 0 } },
	};

	for (const auto &c : cases) {
		SetUp();
		strcpy(boot_command_line, c.cmdline);
		fpu__init_parse_early_param();

		EXPECT_TRUE(log.has(c.line)) << c.cmdline << "\n" << log.all();
		EXPECT_EQ(log.starting("Clearing CPUID bits:").size(), 1u) << c.cmdline;
		for (unsigned int bit : c.cleared)
			EXPECT_TRUE(test_bit(bit, (unsigned long *)cpu_caps_cleared)) << c.cmdline << " " << bit;
		for (unsigned int bit : c.kept)
			EXPECT_FALSE(test_bit(bit, (unsigned long *)cpu_caps_cleared)) << c.cmdline << " " << bit;
		if (c.cleared.empty())
			for (unsigned int w = 0; w < NCAPINTS; w++)
				EXPECT_EQ(cpu_caps_cleared[w], 0u) << c.cmdline;
	}
}

TEST_F(FpuOptions, ClearingPkuShrinksTheContext)
{
	xsave_chip chip = qemu_max();

	chip.std_size = 1088; /* what CPUID reports once XCR0 lacks PKRU */
	program(chip);
	strcpy(boot_command_line, "clearcpuid=515");
	fpu__init_parse_early_param();
	fpu__init_system_xstate();

	EXPECT_TRUE(log.has("x86/fpu: Enabled xstate features 0x1f, context size is 1088 bytes, using 'standard' format."))
		<< log.all();
}

TEST_F(FpuOptions, NoxsaveKeepsFxsave)
{
	program(qemu_max());
	strcpy(boot_command_line, "noxsave");
	fpu__init_parse_early_param();
	fpu__init_system_xstate();

	EXPECT_TRUE(log.has("x86/fpu: x87 FPU will use FXSAVE")) << log.all();
	EXPECT_FALSE(boot_cpu_has(X86_FEATURE_AVX));
	EXPECT_EQ(fake_fpu_xcr0(), 0u);
}

} // namespace
