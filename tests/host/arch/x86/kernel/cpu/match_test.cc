/* Processor match tables: wildcards, stepping masks, feature rows, the
 * first matching row, and the minimal-microcode table. */
#include <asm/cpu_device_id.h>

#include "cpu_host.h"

namespace {

class Match : public ::testing::Test {
protected:
	void SetUp() override { reset_cpu_state(); }
};

TEST_F(Match, WildcardRows)
{
	static const struct x86_cpu_id table[] = {
		X86_MATCH_VENDOR_FAM(X86_VENDOR_ANY, 4, 1),
		X86_MATCH_INTEL_FAM6_MODEL(SKYLAKE, 2),
		X86_MATCH_VENDOR_FAM_MODEL(X86_VENDOR_INTEL, 6, X86_MODEL_ANY, 3),
		X86_MATCH_VENDOR_FAM_MODEL(X86_VENDOR_AMD, X86_FAMILY_ANY, X86_MODEL_ANY, 4),
		{},
	};
	static const struct {
		u8 vendor, family, model;
		unsigned long want; /* 0: no row */
		const char *why;
	} cases[] = {
		{ X86_VENDOR_INTEL, 4, 8, 1, "any vendor of family 4" },
		{ X86_VENDOR_AMD, 4, 0, 1, "any vendor of family 4" },
		{ X86_VENDOR_CENTAUR, 4, 3, 1, "any vendor of family 4" },
		{ X86_VENDOR_INTEL, 6, 0x5e, 2, "the model row comes before the family row" },
		{ X86_VENDOR_INTEL, 6, 0x8e, 3, "family row: any model" },
		{ X86_VENDOR_INTEL, 0xf, 0x4, 0, "Intel family 15 is in no row" },
		{ X86_VENDOR_AMD, 0x17, 0x31, 4, "a row with only a vendor" },
		{ X86_VENDOR_AMD, 0x10, 0x2, 4, "a row with only a vendor" },
		{ X86_VENDOR_CENTAUR, 6, 0xf, 0, "Centaur family 6 is in no row" },
	};

	for (const auto &c : cases) {
		set_boot_cpu(c.vendor, c.family, c.model);
		const struct x86_cpu_id *m = x86_match_cpu(table);

		if (!c.want) {
			EXPECT_EQ(m, nullptr) << c.why;
			continue;
		}
		ASSERT_NE(m, nullptr) << c.why;
		EXPECT_EQ(m->driver_data, c.want) << c.why;
	}
}

TEST_F(Match, SteppingMaskAndFeature)
{
	static const struct x86_cpu_id table[] = {
		X86_MATCH_VENDOR_FAM_MODEL_STEPPINGS_FEATURE(X86_VENDOR_INTEL, 6, 0x55,
							     X86_STEPPINGS(0x5, 0x7),
							     X86_FEATURE_ANY, 1),
		X86_MATCH_VENDOR_FEATURE(X86_VENDOR_INTEL, X86_FEATURE_HYPERVISOR, 2),
		{},
	};

	for (u8 stepping = 0; stepping < 16; stepping++) {
		set_boot_cpu(X86_VENDOR_INTEL, 6, 0x55, stepping);
		const struct x86_cpu_id *m = x86_match_cpu(table);

		if (stepping >= 5 && stepping <= 7)
			EXPECT_TRUE(m && m->driver_data == 1) << "stepping " << (int)stepping;
		else
			EXPECT_EQ(m, nullptr) << "stepping " << (int)stepping;
	}

	set_cpu_cap(&boot_cpu_data, X86_FEATURE_HYPERVISOR);
	const struct x86_cpu_id *m = x86_match_cpu(table);
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m->driver_data, 2u) << "the feature row matches any family and model";
}

TEST_F(Match, EmptyTable)
{
	static const struct x86_cpu_id table[] = { {} };

	set_boot_cpu(X86_VENDOR_INTEL, 6, 0x5e);
	EXPECT_EQ(x86_match_cpu(table), nullptr);
}

TEST_F(Match, MinimalMicrocodeRevision)
{
	static const struct x86_cpu_desc table[] = {
		INTEL_CPU_DESC(0x55, 4, 0x2000065),
		INTEL_CPU_DESC(0x55, 4, 0x1),
		INTEL_CPU_DESC(0x9e, 0xa, 0xb4),
		{},
	};
	static const struct {
		u8 model, stepping;
		u32 microcode;
		bool want;
		const char *why;
	} cases[] = {
		{ 0x55, 4, 0x2000065, true, "exactly the revision" },
		{ 0x55, 4, 0x2000064, false, "the first equal row decides, not a later one" },
		{ 0x9e, 0xa, 0xb5, true, "newer" },
		{ 0x9e, 0xb, 0xffff, false, "no row for the stepping" },
	};

	for (const auto &c : cases) {
		set_boot_cpu(X86_VENDOR_INTEL, 6, c.model, c.stepping);
		boot_cpu_data.microcode = c.microcode;
		EXPECT_EQ(x86_cpu_has_min_microcode_rev(table), c.want) << c.why;
	}

	set_boot_cpu(X86_VENDOR_AMD, 6, 0x55, 4);
	boot_cpu_data.microcode = ~0u;
	EXPECT_FALSE(x86_cpu_has_min_microcode_rev(table)) << "the vendor counts";
}

} // namespace
