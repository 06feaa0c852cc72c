/* The MTRR code's own declarations: the register interface, the master
 * copy of the boot processor's registers and the values derived from the
 * physical address width. */
#ifndef _ARCH_X86_KERNEL_CPU_MTRR_MTRR_H
#define _ARCH_X86_KERNEL_CPU_MTRR_MTRR_H

#include <asm/mtrr.h>
#include <tarel/types.h>

/* What a copy of the master state changed on a processor (bit numbers
 * of smp_changes_mask). */
#define MTRR_CHANGE_MASK_FIXED 0x01
#define MTRR_CHANGE_MASK_VARIABLE 0x02
#define MTRR_CHANGE_MASK_DEFTYPE 0x04

/* Bit 11 of a variable range's mask register: the range is in use. */
#define MTRR_PHYSMASK_V (1U << 11)

/* The register interface; bases and sizes are in 4-KiB pages. */
struct mtrr_ops {
	u32 vendor;
	u32 use_intel_if;
	void (*set)(unsigned int reg, unsigned long base, unsigned long size, mtrr_type type);
	void (*set_all)(void);
	void (*get)(unsigned int reg, unsigned long *base, unsigned long *size, mtrr_type *type);
	int (*get_free_region)(unsigned long base, unsigned long size, int replace_reg);
	int (*validate_add_page)(unsigned long base, unsigned long size, unsigned int type);
	int (*have_wrcomb)(void);
};

extern "C" {

extern const struct mtrr_ops generic_mtrr_ops;
extern const struct mtrr_ops *mtrr_if;

extern struct mtrr_state_type mtrr_state;
extern unsigned int num_var_ranges;
extern unsigned int mtrr_usage_table[MTRR_MAX_VAR_RANGES];
/* Page-unit masks of the address bits above / within the physical
 * address width. */
extern u64 size_or_mask;
extern u64 size_and_mask;
extern u64 mtrr_tom2;
extern int mtrr_state_set;
extern bool __mtrr_enabled;
extern int changed_by_mtrr_cleanup;
extern unsigned long smp_changes_mask;

/* Read the registers of this (the boot) processor into mtrr_state;
 * whether they are enabled. */
bool get_mtrr_state(void);
const char *mtrr_attrib_to_str(int x);
void mtrr_wrmsr(unsigned int msr, unsigned int a, unsigned int b);
void mtrr_state_warn(void);
void mtrr_bp_pat_init(void);
/* Rewrite the variable ranges more economically; 1 when it changed
 * them. */
int mtrr_cleanup(unsigned int address_bits);

}

static inline bool mtrr_enabled(void)
{
	return __mtrr_enabled;
}

#endif
