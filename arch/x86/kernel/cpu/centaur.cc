/* Centaur (VIA/Zhaoxin) processors: the PadLock crypto and random-number
 * units, the Centaur capability word, and VMX sub-features. */
#include <asm/cpufeature.h>
#include <asm/msr.h>
#include <asm/processor.h>
#include <tarel/printk.h>

#include "cpu.h"

/* CPUID 0xC0000001 EDX: the PadLock units, present and enabled. */
#define CENTAUR_RNG_PRESENT (1u << 2)
#define CENTAUR_RNG_ENABLED (1u << 3)
#define CENTAUR_ACE_PRESENT (1u << 6)
#define CENTAUR_ACE_ENABLED (1u << 7)

#define VIA_FCR_ACE_ENABLE (1u << 28)
#define VIA_RNG_ENABLE (1u << 6)

static void init_c3(struct cpuinfo_x86 *c)
{
	u32 lo, hi;

	/* The Centaur leaves exist. */
	if (cpuid_eax(0xc0000000) > 0xc0000000) {
		u32 tmp = cpuid_edx(0xc0000001);

		if ((tmp & (CENTAUR_ACE_PRESENT | CENTAUR_ACE_ENABLED)) == CENTAUR_ACE_PRESENT) {
			rdmsr(MSR_VIA_FCR, lo, hi);
			lo |= VIA_FCR_ACE_ENABLE;
			wrmsr(MSR_VIA_FCR, lo, hi);
			pr_info("CPU: Enabled ACE h/w crypto\n");
		}

		if ((tmp & (CENTAUR_RNG_PRESENT | CENTAUR_RNG_ENABLED)) == CENTAUR_RNG_PRESENT) {
			rdmsr(MSR_VIA_RNG, lo, hi);
			lo |= VIA_RNG_ENABLE;
			wrmsr(MSR_VIA_RNG, lo, hi);
			pr_info("CPU: Enabled h/w RNG\n");
		}

		/* Read again: the enabled bits changed above. */
		c->x86_capability[CPUID_C000_0001_EDX] = cpuid_edx(0xc0000001);
	}

	if (c->x86_model >= 0xf) {
		c->x86_cache_alignment = c->x86_clflush_size * 2;
		set_cpu_cap(c, X86_FEATURE_REP_GOOD);
	}

	cpu_detect_cache_sizes(c);
}

static void early_init_centaur(struct cpuinfo_x86 *c)
{
	if (c->x86 == 6 && c->x86_model >= 0xf)
		set_cpu_cap(c, X86_FEATURE_CONSTANT_TSC);

	set_cpu_cap(c, X86_FEATURE_SYSENTER32);

	/* Invariant TSC. */
	if (c->x86_power & (1 << 8)) {
		set_cpu_cap(c, X86_FEATURE_CONSTANT_TSC);
		set_cpu_cap(c, X86_FEATURE_NONSTOP_TSC);
	}
}

#define X86_VMX_FEATURE_PROC_CTLS_TPR_SHADOW 0x00200000
#define X86_VMX_FEATURE_PROC_CTLS_VNMI 0x00400000
#define X86_VMX_FEATURE_PROC_CTLS_2ND_CTLS 0x80000000
#define X86_VMX_FEATURE_PROC_CTLS2_VIRT_APIC 0x00000001
#define X86_VMX_FEATURE_PROC_CTLS2_EPT 0x00000002
#define X86_VMX_FEATURE_PROC_CTLS2_VPID 0x00000020

/* VMX sub-features as on Intel, added to what the record has. */
static void centaur_detect_vmx_virtcap(struct cpuinfo_x86 *c)
{
	u32 low, high, msr_ctl, msr_ctl2;

	rdmsr(MSR_IA32_VMX_PROCBASED_CTLS, low, high);
	msr_ctl = high | low;
	if (msr_ctl & X86_VMX_FEATURE_PROC_CTLS_TPR_SHADOW)
		set_cpu_cap(c, X86_FEATURE_TPR_SHADOW);
	if (msr_ctl & X86_VMX_FEATURE_PROC_CTLS_VNMI)
		set_cpu_cap(c, X86_FEATURE_VNMI);
	if (!(msr_ctl & X86_VMX_FEATURE_PROC_CTLS_2ND_CTLS))
		return;

	rdmsr(MSR_IA32_VMX_PROCBASED_CTLS2, low, high);
	msr_ctl2 = high | low;
	if ((msr_ctl2 & X86_VMX_FEATURE_PROC_CTLS2_VIRT_APIC) &&
	    (msr_ctl & X86_VMX_FEATURE_PROC_CTLS_TPR_SHADOW))
		set_cpu_cap(c, X86_FEATURE_FLEXPRIORITY);
	if (msr_ctl2 & X86_VMX_FEATURE_PROC_CTLS2_EPT)
		set_cpu_cap(c, X86_FEATURE_EPT);
	if (msr_ctl2 & X86_VMX_FEATURE_PROC_CTLS2_VPID)
		set_cpu_cap(c, X86_FEATURE_VPID);
}

static void init_centaur(struct cpuinfo_x86 *c)
{
	early_init_centaur(c);
	init_intel_cacheinfo(c);
	detect_num_cpu_cores(c);

	if (c->cpuid_level > 9) {
		unsigned int eax = cpuid_eax(10);

		/* An architectural PMU version with more than one counter. */
		if ((eax & 0xff) && (((eax >> 8) & 0xff) > 1))
			set_cpu_cap(c, X86_FEATURE_ARCH_PERFMON);
	}

	if (c->x86 == 6)
		init_c3(c);

	set_cpu_cap(c, X86_FEATURE_LFENCE_RDTSC);

	if (cpu_has(c, X86_FEATURE_VMX))
		centaur_detect_vmx_virtcap(c);
}

extern "C" const struct cpu_dev centaur_cpu_dev = {
	.c_vendor = "Centaur",
	.c_ident = { "CentaurHauls" },
	.c_early_init = early_init_centaur,
	.c_init = init_centaur,
	.c_x86_vendor = X86_VENDOR_CENTAUR,
};
