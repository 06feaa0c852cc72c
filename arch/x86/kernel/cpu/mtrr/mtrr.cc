/* MTRR start-up on the boot processor: the physical address width, the
 * register interface, the master copy and the PAT programmed with it. */
#define pr_fmt(fmt) "mtrr: " fmt

#include "mtrr.h"

#include <asm/cpufeature.h>
#include <asm/msr.h>
#include <asm/pat.h>
#include <asm/processor.h>
#include <tarel/init.h>
#include <tarel/printk.h>

extern "C" {

const struct mtrr_ops *mtrr_if;
unsigned int num_var_ranges;
unsigned int mtrr_usage_table[MTRR_MAX_VAR_RANGES];
u64 size_or_mask;
u64 size_and_mask;
int mtrr_state_set;
bool __mtrr_enabled;
int changed_by_mtrr_cleanup;
unsigned long smp_changes_mask;

}

static const char *const mtrr_strings[MTRR_NUM_TYPES] = {
	"uncachable",      /* 0 */
	"write-combining", /* 1 */
	"?",               /* 2 */
	"?",               /* 3 */
	"write-through",   /* 4 */
	"write-protect",   /* 5 */
	"write-back",      /* 6 */
};

extern "C" const char *mtrr_attrib_to_str(int x)
{
	return (x >= 0 && x < MTRR_NUM_TYPES) ? mtrr_strings[x] : "?";
}

/* Page-unit mask of the address bits at and above the width. */
static constexpr u64 size_or_mask_bits(unsigned int bits)
{
	return ~((1ULL << (bits - PAGE_SHIFT)) - 1);
}

static void set_num_var_ranges(void)
{
	u32 config, dummy;

	rdmsr(MSR_MTRRcap, config, dummy);
	num_var_ranges = config & 0xff;
}

/* Every register the firmware may have used counts as used once, so
 * that a deletion cannot free what the firmware set up. */
static void init_table(void)
{
	for (unsigned int i = 0; i < num_var_ranges; i++)
		mtrr_usage_table[i] = 1;
}

extern "C" void mtrr_bp_init(void)
{
	const struct cpuinfo_x86 *c = &boot_cpu_data;
	unsigned int phys_addr = 32;

	if (boot_cpu_has(X86_FEATURE_MTRR)) {
		mtrr_if = &generic_mtrr_ops;
		size_or_mask = size_or_mask_bits(36);
		size_and_mask = 0x00f00000;
		phys_addr = 36;

		if (c->extended_cpuid_level >= 0x80000008) {
			phys_addr = cpuid_eax(0x80000008) & 0xff;
			/* These steppings report more than their MTRRs
			 * implement. */
			if (c->x86_vendor == X86_VENDOR_INTEL && c->x86 == 0xF && c->x86_model == 0x3 &&
			    (c->x86_stepping == 0x3 || c->x86_stepping == 0x4))
				phys_addr = 36;

			size_or_mask = size_or_mask_bits(phys_addr);
			size_and_mask = ~size_or_mask & 0xfffff00000ULL;
		} else if (c->x86_vendor == X86_VENDOR_CENTAUR && c->x86 == 6) {
			size_or_mask = size_or_mask_bits(32);
			size_and_mask = 0;
			phys_addr = 32;
		}
	}

	if (mtrr_if) {
		__mtrr_enabled = true;
		set_num_var_ranges();
		init_table();
		__mtrr_enabled = get_mtrr_state();

		if (mtrr_enabled())
			mtrr_bp_pat_init();

		if (mtrr_cleanup(phys_addr)) {
			changed_by_mtrr_cleanup = 1;
			mtrr_if->set_all();
		}
	}

	if (!mtrr_enabled()) {
		pr_info("Disabled\n");
		pat_disable("MTRRs disabled, skipping PAT initialization too.");
	}
}

/* Once all processors are up: report what copying the master state had
 * to correct on them. */
static int __init mtrr_init_finialize(void)
{
	if (!mtrr_enabled())
		return 0;
	if (!changed_by_mtrr_cleanup)
		mtrr_state_warn();
	return 0;
}
subsys_initcall(mtrr_init_finialize);
