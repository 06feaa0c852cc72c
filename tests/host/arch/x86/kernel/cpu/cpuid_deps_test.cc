/* Feature dependencies: clearing a feature clears everything built on
 * it, through chains in any row order, in one record or for every
 * processor. */
#include "cpu_host.h"

/* Warnings reported so far (support/warn_printk.cc). */
extern "C" unsigned int tarel_host_warn_count;

namespace {

/* Every AVX-512 flag of the capability words. */
const unsigned int avx512_flags[] = {
	X86_FEATURE_AVX512F,	   X86_FEATURE_AVX512DQ,     X86_FEATURE_AVX512IFMA,
	X86_FEATURE_AVX512PF,	   X86_FEATURE_AVX512ER,     X86_FEATURE_AVX512CD,
	X86_FEATURE_AVX512BW,	   X86_FEATURE_AVX512VL,     X86_FEATURE_AVX512VBMI,
	X86_FEATURE_AVX512_VBMI2,  X86_FEATURE_AVX512_VNNI,  X86_FEATURE_AVX512_BITALG,
	X86_FEATURE_AVX512_VPOPCNTDQ, X86_FEATURE_AVX512_4VNNIW, X86_FEATURE_AVX512_4FMAPS,
};

class CpuidDeps : public ::testing::Test {
protected:
	struct cpuinfo_x86 rec = {};

	void SetUp() override
	{
		reset_cpu_state();
		/* Every feature word full: any leftover bit shows. */
		for (int i = 0; i < NCAPINTS; i++)
			rec.x86_capability[i] = ~0u;
	}
};

TEST_F(CpuidDeps, ClearingXsaveClearsTheVectorExtensions)
{
	clear_cpu_cap(&rec, X86_FEATURE_XSAVE);

	for (unsigned int f : { X86_FEATURE_XSAVE, X86_FEATURE_AVX, X86_FEATURE_FMA, X86_FEATURE_AVX2,
				X86_FEATURE_XSAVEOPT, X86_FEATURE_XSAVEC, X86_FEATURE_XSAVES,
				X86_FEATURE_XGETBV1, X86_FEATURE_PKU, X86_FEATURE_MPX })
		EXPECT_FALSE(cpu_has(&rec, f)) << x86_cap_flags[f];
	for (unsigned int f : avx512_flags)
		EXPECT_FALSE(cpu_has(&rec, f)) << x86_cap_flags[f];
	/* The AVX-512 VL extensions reach xsave only through three links. */
	for (unsigned int f : { X86_FEATURE_GFNI, X86_FEATURE_VAES, X86_FEATURE_VPCLMULQDQ })
		EXPECT_FALSE(cpu_has(&rec, f)) << x86_cap_flags[f];

	/* Unrelated features stay. */
	for (unsigned int f : { X86_FEATURE_SSE2, X86_FEATURE_AES, X86_FEATURE_SSE4_2, X86_FEATURE_FXSR,
				X86_FEATURE_BMI2, X86_FEATURE_F16C })
		EXPECT_TRUE(cpu_has(&rec, f)) << x86_cap_flags[f];
	/* A record's own clear does not touch the boot record's forced mask. */
	EXPECT_EQ(cpu_caps_cleared[CPUID_1_ECX], 0u);
}

TEST_F(CpuidDeps, ClearingFxsrClearsTheWholeSseFamily)
{
	clear_cpu_cap(&rec, X86_FEATURE_FXSR);

	for (unsigned int f : { X86_FEATURE_FXSR_OPT, X86_FEATURE_SSE, X86_FEATURE_SSE2, X86_FEATURE_PNI,
				X86_FEATURE_SSSE3, X86_FEATURE_SSE4_1, X86_FEATURE_SSE4_2,
				X86_FEATURE_PCLMULQDQ, X86_FEATURE_F16C, X86_FEATURE_AES,
				X86_FEATURE_SHA_NI })
		EXPECT_FALSE(cpu_has(&rec, f)) << x86_cap_flags[f];
	EXPECT_TRUE(cpu_has(&rec, X86_FEATURE_AVX)) << "AVX hangs on XSAVE, not on SSE";
}

TEST_F(CpuidDeps, ClearingALeafFeatureLeavesItsBase)
{
	clear_cpu_cap(&rec, X86_FEATURE_AVX512VL);

	for (unsigned int f : { X86_FEATURE_AVX512_VBMI2, X86_FEATURE_GFNI, X86_FEATURE_VAES,
				X86_FEATURE_VPCLMULQDQ, X86_FEATURE_AVX512_VNNI,
				X86_FEATURE_AVX512_BITALG })
		EXPECT_FALSE(cpu_has(&rec, f)) << x86_cap_flags[f];
	EXPECT_TRUE(cpu_has(&rec, X86_FEATURE_AVX512F));
	EXPECT_TRUE(cpu_has(&rec, X86_FEATURE_AVX512BW));
}

TEST_F(CpuidDeps, SetupClearGoesForEveryProcessor)
{
	for (int i = 0; i < NCAPINTS; i++)
		boot_cpu_data.x86_capability[i] = ~0u;

	setup_clear_cpu_cap(X86_FEATURE_CQM_LLC);

	for (unsigned int f : { X86_FEATURE_CQM_LLC, X86_FEATURE_CQM_OCCUP_LLC,
				X86_FEATURE_CQM_MBM_TOTAL, X86_FEATURE_CQM_MBM_LOCAL }) {
		EXPECT_FALSE(boot_cpu_has(f)) << x86_cap_flags[f];
		EXPECT_TRUE((cpu_caps_cleared[f / 32] >> (f % 32)) & 1) << x86_cap_flags[f];
	}

	/* A processor identified later loses them as well. */
	apply_forced_caps(&rec);
	EXPECT_FALSE(cpu_has(&rec, X86_FEATURE_CQM_MBM_LOCAL));
	EXPECT_TRUE(cpu_has(&rec, X86_FEATURE_AVX));
}

TEST_F(CpuidDeps, OutOfRangeFeatureWarnsAndChangesNothing)
{
	u32 before[NCAPINTS + NBUGINTS];
	unsigned int warns = tarel_host_warn_count;

	memcpy(before, rec.x86_capability, sizeof(before));
	clear_cpu_cap(&rec, X86_NR_CAPS);
	setup_clear_cpu_cap(X86_NR_CAPS + 5);

	EXPECT_EQ(memcmp(before, rec.x86_capability, sizeof(before)), 0);
	EXPECT_EQ(tarel_host_warn_count, warns + 2);
	for (u32 w : cpu_caps_cleared)
		EXPECT_EQ(w, 0u);
}

/* The bug word has no dependencies; the last bug bit is in range. */
TEST_F(CpuidDeps, BugBitsClearOneByOne)
{
	set_cpu_bug(&rec, X86_BUG_EIBRS_PBRSB);
	set_cpu_bug(&rec, X86_BUG_RETBLEED);
	clear_cpu_bug(&rec, X86_BUG_EIBRS_PBRSB);
	EXPECT_FALSE(cpu_has(&rec, X86_BUG_EIBRS_PBRSB));
	EXPECT_TRUE(cpu_has(&rec, X86_BUG_RETBLEED));
}

} // namespace
