/* Memory type range registers: the boot processor's master copy and the
 * memory-type lookup built on it. */
#ifndef _ASM_MTRR_H
#define _ASM_MTRR_H

#include <tarel/types.h>

/* Register numbers. */
#define MSR_MTRRcap 0x000000fe
#define MSR_MTRRdefType 0x000002ff
#define MSR_MTRRfix64K_00000 0x00000250
#define MSR_MTRRfix16K_80000 0x00000258
#define MSR_MTRRfix16K_A0000 0x00000259
#define MSR_MTRRfix4K_C0000 0x00000268
#define MSR_K8_TOP_MEM2 0xc001001d
#define MTRRphysBase_MSR(reg) (0x200 + 2 * (reg))
#define MTRRphysMask_MSR(reg) (0x200 + 2 * (reg) + 1)

/* Memory types of a range (2 and 3 do not exist). */
#define MTRR_TYPE_UNCACHABLE 0
#define MTRR_TYPE_WRCOMB 1
#define MTRR_TYPE_WRTHROUGH 4
#define MTRR_TYPE_WRPROT 5
#define MTRR_TYPE_WRBACK 6
#define MTRR_NUM_TYPES 7
/* The lookup's answer when the MTRRs say nothing. */
#define MTRR_TYPE_INVALID 0xff

#define MTRR_MAX_VAR_RANGES 256
/* 11 fixed-range registers of 8 type bytes each. */
#define MTRR_NUM_FIXED_RANGES 88

/* Bits of mtrr_state_type.enabled: MTRRdefType bits 10 and 11. */
#define MTRR_STATE_MTRR_FIXED_ENABLED 0x01
#define MTRR_STATE_MTRR_ENABLED 0x02

typedef u8 mtrr_type;

/* The raw halves of one variable range's base and mask registers. */
struct mtrr_var_range {
	u32 base_lo;
	u32 base_hi;
	u32 mask_lo;
	u32 mask_hi;
};

struct mtrr_state_type {
	struct mtrr_var_range var_ranges[MTRR_MAX_VAR_RANGES];
	mtrr_type fixed_ranges[MTRR_NUM_FIXED_RANGES];
	unsigned char enabled;
	unsigned char have_fixed;
	mtrr_type def_type;
};

extern "C" {

/* Read the boot processor's MTRRs and program its PAT (setup_arch). */
void mtrr_bp_init(void);

/* The effective MTRR type of [start, end] (end inclusive), or
 * MTRR_TYPE_INVALID before the state was read or with MTRRs off;
 * *uniform is 1 when one type covers the whole range. */
u8 mtrr_type_lookup(u64 start, u64 end, u8 *uniform);

/* Add a variable range of the given type (bytes: base and size multiples
 * of 4 KiB; pages for the _page forms); an existing register of the same
 * range and type is shared, counting one more use with increment.
 * Returns the register or a negative error.  Sleeps. */
int mtrr_add(unsigned long base, unsigned long size, unsigned int type, bool increment);
int mtrr_add_page(unsigned long base, unsigned long size, unsigned int type, bool increment);
/* Drop one use of register reg (reg < 0: the register with exactly this
 * base and size); the last use frees it.  Returns the register or a
 * negative error.  Sleeps. */
int mtrr_del(int reg, unsigned long base, unsigned long size);
int mtrr_del_page(int reg, unsigned long base, unsigned long size);
/* Program one variable register on every online processor at once (size
 * 0 frees it); the _cpuslocked form with the hot-plug lock held. */
void set_mtrr(unsigned int reg, unsigned long base, unsigned long size, mtrr_type type);
void set_mtrr_cpuslocked(unsigned int reg, unsigned long base, unsigned long size, mtrr_type type);

/* Write-combining for a driver's memory: 0 when nothing was needed (PAT
 * gives write-combining, or there are no MTRRs), a handle above 0, or a
 * negative error.  Sleeps. */
int arch_phys_wc_add(unsigned long base, unsigned long size);
void arch_phys_wc_del(int handle);
/* The register behind a handle, or -1. */
int arch_phys_wc_index(int handle);
}

/* Handles of arch_phys_wc_add are the register plus this, so that 0 can
 * mean that nothing was needed. */
#define MTRR_TO_PHYS_WC_OFFSET 1000

#endif
