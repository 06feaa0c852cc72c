/* Feature dependencies: clearing a feature clears every feature that
 * needs it, transitively, so that no code path sees an extension without
 * the base it builds on (no AVX2 without AVX, no AVX without XSAVE). */
#include <asm/cpufeature.h>
#include <tarel/bug.h>
#include <tarel/init.h>
#include <tarel/string.h>

struct cpuid_dep {
	unsigned int feature;
	unsigned int depends;
};

/* Clearing the right-hand feature also clears the left-hand one.  Ends
 * with a zero row. */
static constexpr cpuid_dep cpuid_deps[] = {
	{ X86_FEATURE_XSAVEOPT, X86_FEATURE_XSAVE },
	{ X86_FEATURE_XSAVEC, X86_FEATURE_XSAVE },
	{ X86_FEATURE_XSAVES, X86_FEATURE_XSAVE },
	{ X86_FEATURE_AVX, X86_FEATURE_XSAVE },
	{ X86_FEATURE_PKU, X86_FEATURE_XSAVE },
	{ X86_FEATURE_MPX, X86_FEATURE_XSAVE },
	{ X86_FEATURE_XGETBV1, X86_FEATURE_XSAVE },
	{ X86_FEATURE_FXSR_OPT, X86_FEATURE_FXSR },
	{ X86_FEATURE_SSE, X86_FEATURE_FXSR },
	{ X86_FEATURE_SSE2, X86_FEATURE_SSE },
	{ X86_FEATURE_PNI, X86_FEATURE_SSE2 },
	{ X86_FEATURE_SSE4_1, X86_FEATURE_SSE2 },
	{ X86_FEATURE_SSE4_2, X86_FEATURE_SSE2 },
	{ X86_FEATURE_PCLMULQDQ, X86_FEATURE_SSE2 },
	{ X86_FEATURE_SSSE3, X86_FEATURE_SSE2 },
	{ X86_FEATURE_F16C, X86_FEATURE_SSE2 },
	{ X86_FEATURE_AES, X86_FEATURE_SSE2 },
	{ X86_FEATURE_SHA_NI, X86_FEATURE_SSE2 },
	{ X86_FEATURE_FMA, X86_FEATURE_AVX },
	{ X86_FEATURE_AVX2, X86_FEATURE_AVX },
	{ X86_FEATURE_AVX512F, X86_FEATURE_AVX },
	{ X86_FEATURE_AVX512IFMA, X86_FEATURE_AVX512F },
	{ X86_FEATURE_AVX512PF, X86_FEATURE_AVX512F },
	{ X86_FEATURE_AVX512ER, X86_FEATURE_AVX512F },
	{ X86_FEATURE_AVX512CD, X86_FEATURE_AVX512F },
	{ X86_FEATURE_AVX512DQ, X86_FEATURE_AVX512F },
	{ X86_FEATURE_AVX512BW, X86_FEATURE_AVX512F },
	{ X86_FEATURE_AVX512VL, X86_FEATURE_AVX512F },
	{ X86_FEATURE_AVX512VBMI, X86_FEATURE_AVX512F },
	{ X86_FEATURE_AVX512_4VNNIW, X86_FEATURE_AVX512F },
	{ X86_FEATURE_AVX512_4FMAPS, X86_FEATURE_AVX512F },
	{ X86_FEATURE_AVX512_VPOPCNTDQ, X86_FEATURE_AVX512F },
	{ X86_FEATURE_AVX512_VBMI2, X86_FEATURE_AVX512VL },
	{ X86_FEATURE_GFNI, X86_FEATURE_AVX512VL },
	{ X86_FEATURE_VAES, X86_FEATURE_AVX512VL },
	{ X86_FEATURE_VPCLMULQDQ, X86_FEATURE_AVX512VL },
	{ X86_FEATURE_AVX512_VNNI, X86_FEATURE_AVX512VL },
	{ X86_FEATURE_AVX512_BITALG, X86_FEATURE_AVX512VL },
	{ X86_FEATURE_CQM_OCCUP_LLC, X86_FEATURE_CQM_LLC },
	{ X86_FEATURE_CQM_MBM_TOTAL, X86_FEATURE_CQM_LLC },
	{ X86_FEATURE_CQM_MBM_LOCAL, X86_FEATURE_CQM_LLC },
	{ 0, 0 },
};

/* The set of features cleared so far, one bit per feature number. */
struct cap_set {
	u32 words[NCAPINTS + NBUGINTS];

	bool has(unsigned int f) const { return (words[f / 32] >> (f % 32)) & 1; }
	void add(unsigned int f) { words[f / 32] |= 1u << (f % 32); }
};

static void clear_feature(struct cpuinfo_x86 *c, unsigned int feature)
{
	/* With no record the feature goes for every processor: cleared in the
	 * boot record and remembered in the forced-off mask, so re-reading
	 * CPUID cannot bring it back. */
	if (!c) {
		__clear_cap_bit(boot_cpu_data.x86_capability, feature);
		__set_cap_bit(cpu_caps_cleared, feature);
	} else {
		__clear_cap_bit(c->x86_capability, feature);
	}
}

extern "C" void do_clear_cpu_cap(struct cpuinfo_x86 *c, unsigned int feature)
{
	struct cap_set disable = {};
	bool changed;

	if (WARN_ON(feature >= X86_NR_CAPS))
		return;

	clear_feature(c, feature);
	disable.add(feature);

	/* Repeat until a pass adds nothing: dependencies may chain in any
	 * row order. */
	do {
		changed = false;
		for (const cpuid_dep *d = cpuid_deps; d->feature; d++) {
			if (!disable.has(d->depends) || disable.has(d->feature))
				continue;
			changed = true;
			disable.add(d->feature);
			clear_feature(c, d->feature);
		}
	} while (changed);
}

extern "C" void clear_cpu_cap(struct cpuinfo_x86 *c, unsigned int feature)
{
	do_clear_cpu_cap(c, feature);
}

extern "C" void setup_clear_cpu_cap(unsigned int feature)
{
	do_clear_cpu_cap(NULL, feature);
}
