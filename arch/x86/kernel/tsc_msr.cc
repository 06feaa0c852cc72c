/* The TSC rate of the Atom processors that report their bus frequency and
 * ratio in model-specific registers. */
#define pr_fmt(fmt) "tsc: " fmt

#include <asm/apic.h>
#include <asm/cpufeature.h>
#include <asm/msr.h>
#include <asm/processor.h>
#include <asm/tsc.h>
#include <tarel/jiffies.h>
#include <tarel/kernel.h>

#define MAX_NUM_FREQS 9

#define MSR_PLATFORM_INFO 0x000000ce
#define MSR_FSB_FREQ 0x000000cd
#define MSR_IA32_PERF_STATUS 0x00000198

/* Bus frequencies in kHz by the FSB code in MSR_FSB_FREQ; msr_plat says
 * whether the ratio comes from MSR_PLATFORM_INFO or MSR_IA32_PERF_STATUS. */
struct freq_desc {
	u8 msr_plat;
	u32 freqs[MAX_NUM_FREQS];
};

static constexpr struct freq_desc freq_desc_pnw = {0, {0, 0, 0, 0, 0, 99840, 0, 83200}};
static constexpr struct freq_desc freq_desc_clv = {0, {0, 133200, 0, 0, 0, 99840, 0, 83200}};
static constexpr struct freq_desc freq_desc_byt = {1, {83300, 100000, 133300, 116700, 80000, 0, 0, 0}};
static constexpr struct freq_desc freq_desc_tng = {1, {0, 100000, 133300, 0, 0, 0, 0, 0}};
static constexpr struct freq_desc freq_desc_cht = {
	1, {83300, 100000, 133300, 116700, 80000, 93300, 90000, 88900, 87500}};
static constexpr struct freq_desc freq_desc_ann = {1, {83300, 100000, 133300, 100000, 0, 0, 0, 0}};

static constexpr struct {
	u8 model;
	const struct freq_desc *desc;
} tsc_msr_cpu_ids[] = {
	{0x27, &freq_desc_pnw}, /* Penwell */
	{0x35, &freq_desc_clv}, /* Cloverview */
	{0x37, &freq_desc_byt}, /* Silvermont (Bay Trail) */
	{0x4a, &freq_desc_tng}, /* Merrifield */
	{0x4c, &freq_desc_cht}, /* Airmont (Cherry Trail) */
	{0x5a, &freq_desc_ann}, /* Moorefield */
};

static const struct freq_desc *tsc_msr_match(void)
{
	if (boot_cpu_data.x86_vendor != X86_VENDOR_INTEL || boot_cpu_data.x86 != 6)
		return nullptr;
	for (const auto &id : tsc_msr_cpu_ids)
		if (id.model == boot_cpu_data.x86_model)
			return id.desc;
	return nullptr;
}

extern "C" unsigned long cpu_khz_from_msr(void)
{
	u32 lo, hi, ratio, freq;
	const struct freq_desc *desc = tsc_msr_match();
	unsigned long res;

	if (!desc)
		return 0;

	if (desc->msr_plat) {
		rdmsr(MSR_PLATFORM_INFO, lo, hi);
		ratio = (lo >> 8) & 0xff;
	} else {
		rdmsr(MSR_IA32_PERF_STATUS, lo, hi);
		ratio = (hi >> 8) & 0x1f;
	}

	rdmsr(MSR_FSB_FREQ, lo, hi);
	freq = desc->freqs[lo & 0x7];

	res = (unsigned long)freq * ratio;

	/* The local APIC timer runs at the bus frequency. */
	lapic_timer_frequency = (freq * 1000) / HZ;

	/* The rate is known and the TSC does not drift from it. */
	setup_force_cpu_cap(X86_FEATURE_TSC_KNOWN_FREQ);
	setup_force_cpu_cap(X86_FEATURE_TSC_RELIABLE);
	return res;
}
