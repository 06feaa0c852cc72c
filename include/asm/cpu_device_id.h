/* Processor match tables: rows of (vendor, family, model, steppings,
 * feature) tested against the boot processor, the first matching row
 * giving its data word. */
#ifndef _ASM_X86_CPU_DEVICE_ID_H
#define _ASM_X86_CPU_DEVICE_ID_H

#include <asm/cpufeature.h>
#include <asm/intel-family.h>
#include <asm/processor.h>
#include <tarel/types.h>

/* Wildcards: vendor 0xffff, and 0 for family, model, steppings and
 * feature.  A table ends with a row whose vendor, family, model,
 * steppings and feature are all 0. */
#define X86_VENDOR_ANY 0xffff
#define X86_FAMILY_ANY 0
#define X86_MODEL_ANY 0
#define X86_STEPPING_ANY 0
#define X86_FEATURE_ANY 0

struct x86_cpu_id {
	u16 vendor;
	u16 family;
	u16 model;
	u16 feature;
	unsigned long driver_data;
	u16 steppings; /* bit n: stepping n matches */
};

/* A stepping range as a mask, both ends included. */
#define X86_STEPPINGS(mins, maxs) (((1u << ((maxs) + 1)) - 1) & ~((1u << (mins)) - 1))

#define X86_MATCH_VENDOR_FAM_MODEL_STEPPINGS_FEATURE(v, fam, mod, steps, feat, data) \
	{ .vendor = (v), .family = (fam), .model = (mod), .feature = (feat),    \
	  .driver_data = (unsigned long)(data), .steppings = (steps) }
#define X86_MATCH_VENDOR_FAM_MODEL(v, fam, mod, data)                            \
	X86_MATCH_VENDOR_FAM_MODEL_STEPPINGS_FEATURE(v, fam, mod, X86_STEPPING_ANY, \
						     X86_FEATURE_ANY, data)
#define X86_MATCH_VENDOR_FAM(v, fam, data)                                       \
	X86_MATCH_VENDOR_FAM_MODEL(v, fam, X86_MODEL_ANY, data)
#define X86_MATCH_VENDOR_FEATURE(v, feat, data)                                  \
	X86_MATCH_VENDOR_FAM_MODEL_STEPPINGS_FEATURE(v, X86_FAMILY_ANY, X86_MODEL_ANY, \
						     X86_STEPPING_ANY, feat, data)
#define X86_MATCH_INTEL_FAM6_MODEL(model, data)                                  \
	X86_MATCH_VENDOR_FAM_MODEL(X86_VENDOR_INTEL, 6, INTEL_FAM6_##model, data)

/* One processor with its minimal good microcode revision.  A table ends
 * with a row of family and model 0. */
struct x86_cpu_desc {
	u8 x86_family;
	u8 x86_vendor;
	u8 x86_model;
	u8 x86_stepping;
	u32 x86_microcode_rev;
};

#define INTEL_CPU_DESC(model, stepping, revision)                                \
	{ .x86_family = 6, .x86_vendor = X86_VENDOR_INTEL, .x86_model = (model), \
	  .x86_stepping = (stepping), .x86_microcode_rev = (revision) }

extern "C" {
/* The first row that matches the boot processor, or NULL.  Always tests
 * boot_cpu_data, never the calling processor. */
const struct x86_cpu_id *x86_match_cpu(const struct x86_cpu_id *match);
/* Whether the boot processor's microcode is at least the revision of the
 * first row equal in vendor, family, model and stepping; false without
 * such a row. */
bool x86_cpu_has_min_microcode_rev(const struct x86_cpu_desc *table);
}

#endif
