/* Extended topology from CPUID leaf 0xB: the x2APIC id and how its bits
 * split into hardware thread, core and package.
 *
 * Subleaf n describes one level: ECX bits 15:8 its type (1 SMT, 2 core,
 * 0 no more levels), EAX bits 4:0 how far the x2APIC id is shifted to
 * number the next level up, EBX bits 15:0 the logical processors at this
 * level.  A leaf whose first level is not SMT, or that counts no
 * processors, is unusable; identification then falls back to the sibling
 * count of leaf 1. */
#include <asm/processor.h>

#include "cpu.h"

#define LEAF_B_SMT_TYPE 1
#define LEAF_B_CORE_TYPE 2

static inline unsigned int leaf_b_type(u32 ecx)
{
	return (ecx >> 8) & 0xff;
}

static inline unsigned int leaf_b_shift(u32 eax)
{
	return eax & 0x1f;
}

static inline unsigned int leaf_b_siblings(u32 ebx)
{
	return ebx & 0xffff;
}

extern "C" int detect_extended_topology_early(struct cpuinfo_x86 *c)
{
	u32 eax, ebx, ecx, edx;

	if (c->cpuid_level < 0xb)
		return -1;

	cpuid_count(0xb, 0, &eax, &ebx, &ecx, &edx);
	/* A count of 0 in bits 15:0 is as unusable as an all-zero EBX: the
	 * thread count divides the core count below. */
	if (leaf_b_siblings(ebx) == 0 || leaf_b_type(ecx) != LEAF_B_SMT_TYPE)
		return -1;

	set_cpu_cap(c, X86_FEATURE_XTOPOLOGY);
	/* The x2APIC id; the record keeps its low 16 bits. */
	c->initial_apicid = (u16)edx;
	smp_num_siblings = (int)leaf_b_siblings(ebx);
	return 0;
}

extern "C" int detect_extended_topology(struct cpuinfo_x86 *c)
{
	unsigned int smt_shift, core_shift, core_siblings, core_mask;
	u32 eax, ebx, ecx, edx;
	int sub;

	if (detect_extended_topology_early(c) < 0)
		return -1;

	cpuid_count(0xb, 0, &eax, &ebx, &ecx, &edx);
	core_siblings = leaf_b_siblings(ebx);
	smp_num_siblings = (int)core_siblings;
	smt_shift = core_shift = leaf_b_shift(eax);

	for (sub = 1;; sub++) {
		cpuid_count(0xb, sub, &eax, &ebx, &ecx, &edx);
		if (leaf_b_type(ecx) == LEAF_B_CORE_TYPE) {
			core_siblings = leaf_b_siblings(ebx);
			core_shift = leaf_b_shift(eax);
			break;
		}
		if (leaf_b_type(ecx) == 0)
			break;
	}

	/* The id bits between the thread and the package bits number the
	 * core.  The shifts are five-bit fields, so at most 31. */
	core_mask = ((1u << core_shift) - 1) >> smt_shift;
	c->cpu_core_id = (u16)(apic_phys_pkg_id(c->initial_apicid, (int)smt_shift) & core_mask);
	c->phys_proc_id = (u16)apic_phys_pkg_id(c->initial_apicid, (int)core_shift);
	c->apicid = (u16)apic_phys_pkg_id(c->initial_apicid, 0);
	/* smp_num_siblings is not 0: the early check refused a zero count. */
	c->x86_max_cores = (u16)(core_siblings / (unsigned int)smp_num_siblings);
	return 0;
}
