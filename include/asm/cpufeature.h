/* Testing, setting and clearing capability bits of a processor record,
 * and the capabilities forced on or off for every processor.
 *
 * Bit updates are atomic: the boot processor's record and the forced
 * masks are shared by every processor that is identified. */
#ifndef _ASM_X86_CPUFEATURE_H
#define _ASM_X86_CPUFEATURE_H

#include <asm/cpufeatures.h>
#include <asm/processor.h>
#include <tarel/types.h>

/* The capability words and where CPUID fills them from. */
enum cpuid_leafs {
	CPUID_1_EDX = 0,
	CPUID_8000_0001_EDX,
	CPUID_8086_0001_EDX,
	CPUID_DIZ_1,
	CPUID_1_ECX,
	CPUID_C000_0001_EDX,
	CPUID_8000_0001_ECX,
	CPUID_DIZ_2,
	CPUID_DIZ_3,
	CPUID_7_0_EBX,
	CPUID_D_1_EAX,
	CPUID_DIZ_4,
	CPUID_DUMMY,
	CPUID_8000_0008_EBX,
	CPUID_6_EAX,
	CPUID_8000_000A_EDX,
	CPUID_7_ECX,
	CPUID_8000_0007_EBX,
	CPUID_7_EDX,
};
static_assert(CPUID_7_EDX == NCAPINTS - 1, "one enumerator per feature word");

/* Every feature and bug number: 19 feature words and the bug word. */
#define X86_NR_CAPS ((NCAPINTS + NBUGINTS) * 32)

extern "C" {
/* Bits forced off and on for every processor; they only grow. */
extern u32 cpu_caps_cleared[NCAPINTS + NBUGINTS];
extern u32 cpu_caps_set[NCAPINTS + NBUGINTS];

/* Display names indexed by feature number and by bug bit; NULL where a
 * flag has none. */
extern const char *const x86_cap_flags[NCAPINTS * 32];
extern const char *const x86_bug_flags[NBUGINTS * 32];

/* Clears the feature and every feature that depends on it, in one record
 * or (record NULL) in the boot processor's record and the forced-off
 * mask.  A number of 640 or more warns and changes nothing. */
void do_clear_cpu_cap(struct cpuinfo_x86 *c, unsigned int feature);
void clear_cpu_cap(struct cpuinfo_x86 *c, unsigned int feature);
void setup_clear_cpu_cap(unsigned int feature);

/* Reads the CPUID-filled capability words of the record, then re-applies
 * the forced masks. */
void get_cpu_cap(struct cpuinfo_x86 *c);
void apply_forced_caps(struct cpuinfo_x86 *c);
/* Clears features whose CPUID leaf is beyond the processor's level. */
void filter_cpuid_features(struct cpuinfo_x86 *c, bool warn);
void init_scattered_cpuid_features(struct cpuinfo_x86 *c);
/* A register image of one leaf rebuilt from the boot processor's
 * scattered flags (reg: 0 EAX, 1 EBX, 2 ECX, 3 EDX). */
u32 get_scattered_cpuid_leaf(unsigned int level, unsigned int sub_leaf, unsigned int reg);
}

static inline bool cpu_has(const struct cpuinfo_x86 *c, unsigned int bit)
{
	return (__atomic_load_n(&c->x86_capability[bit / 32], __ATOMIC_RELAXED) >> (bit % 32)) & 1;
}

static inline bool boot_cpu_has(unsigned int bit)
{
	return cpu_has(&boot_cpu_data, bit);
}

/* Patched code tests the same bits; until code patching exists both forms
 * read the boot processor's record. */
static inline bool static_cpu_has(unsigned int bit)
{
	return boot_cpu_has(bit);
}

static inline void __set_cap_bit(u32 *words, unsigned int bit)
{
	__atomic_fetch_or(&words[bit / 32], 1u << (bit % 32), __ATOMIC_SEQ_CST);
}

static inline void __clear_cap_bit(u32 *words, unsigned int bit)
{
	__atomic_fetch_and(&words[bit / 32], ~(1u << (bit % 32)), __ATOMIC_SEQ_CST);
}

/* One record's bit. */
static inline void set_cpu_cap(struct cpuinfo_x86 *c, unsigned int bit)
{
	__set_cap_bit(c->x86_capability, bit);
}

/* On in the boot processor's record and for every processor identified
 * later. */
static inline void setup_force_cpu_cap(unsigned int bit)
{
	__set_cap_bit(boot_cpu_data.x86_capability, bit);
	__set_cap_bit(cpu_caps_set, bit);
}

#define cpu_has_bug(c, bit) cpu_has(c, (bit))
#define set_cpu_bug(c, bit) set_cpu_cap(c, (bit))
#define clear_cpu_bug(c, bit) clear_cpu_cap(c, (bit))
#define boot_cpu_has_bug(bit) cpu_has_bug(&boot_cpu_data, (bit))
#define setup_force_cpu_bug(bit) setup_force_cpu_cap(bit)

#endif
