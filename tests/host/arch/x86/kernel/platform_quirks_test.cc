// Platform defaults: the legacy hardware chosen from the boot protocol's
// sub-architecture, and the small default hooks.
#include <gtest/gtest.h>

#include <asm/e820/api.h>
#include <asm/setup.h>
#include <asm/x86_init.h>

namespace {

int legacy_hook_calls;

TEST(PlatformQuirks, LegacyHardwareBySubarchitecture)
{
	struct Case {
		const char *what;
		u32 subarch;
		int rtc, reserve_bios, pnpbios;
		enum x86_legacy_i8042_state i8042;
	} cases[] = {
		{ "PC", 0, 1, 1, 1, X86_LEGACY_I8042_EXPECTED_PRESENT },
		{ "Xen: no CMOS clock, no PnP BIOS", 2, 0, 0, 0, X86_LEGACY_I8042_EXPECTED_PRESENT },
		{ "Intel MID: no keyboard controller either", 3, 0, 0, 0, X86_LEGACY_I8042_PLATFORM_ABSENT },
		{ "CE4100", 4, 0, 0, 0, X86_LEGACY_I8042_PLATFORM_ABSENT },
		{ "an unknown value changes nothing", 9, 1, 0, 1, X86_LEGACY_I8042_EXPECTED_PRESENT },
	};
	for (auto &c : cases) {
		boot_params.hdr.hardware_subarch = c.subarch;
		x86_early_init_platform_quirks();
		EXPECT_EQ(x86_platform.legacy.rtc, c.rtc) << c.what;
		EXPECT_EQ(x86_platform.legacy.reserve_bios_regions, c.reserve_bios) << c.what;
		EXPECT_EQ(x86_platform.legacy.devices.pnpbios, c.pnpbios) << c.what;
		EXPECT_EQ(x86_pnpbios_disabled(), c.pnpbios == 0) << c.what;
		EXPECT_EQ(x86_platform.legacy.i8042, c.i8042) << c.what;
		EXPECT_EQ(x86_platform.legacy.warm_reset, 1) << c.what;
	}

	// A platform's own adjustment runs last.
	x86_platform.set_legacy_features = [] {
		legacy_hook_calls++;
		x86_platform.legacy.warm_reset = 0;
	};
	boot_params.hdr.hardware_subarch = 0;
	x86_early_init_platform_quirks();
	EXPECT_EQ(legacy_hook_calls, 1);
	EXPECT_EQ(x86_platform.legacy.warm_reset, 0);
	x86_platform.set_legacy_features = nullptr;
}

TEST(PlatformQuirks, Defaults)
{
	EXPECT_TRUE(is_ISA_range(0xa0000, 0xfffff));
	EXPECT_TRUE(is_ISA_range(0xa0000, 0x100000));
	EXPECT_FALSE(is_ISA_range(0x9f000, 0xa0fff));
	EXPECT_FALSE(is_ISA_range(0xf0000, 0x100001));
	EXPECT_EQ(x86_platform.is_untracked_pat_range, is_ISA_range);
	EXPECT_EQ(x86_init.resources.memory_setup, e820__memory_setup_default);
	EXPECT_EQ(x86_init.iommu.iommu_init(), 0);
	EXPECT_FALSE(x86_init.hyper.x2apic_available());

	early_platform_quirks();
	EXPECT_FALSE(x86_apple_machine) << "no identification tables: not an Apple";
}

} // namespace
