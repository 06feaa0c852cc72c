// The "reboot=" option: each item decided by its first character.
#include <gtest/gtest.h>

#include <string>

#include "lib/klog_capture.h"

#include <tarel/cpumask.h>
#include <tarel/reboot.h>

namespace {

class RebootOption : public ::testing::Test {
protected:
	void SetUp() override
	{
		reboot_mode = REBOOT_COLD;
		reboot_type = BOOT_ACPI;
		reboot_default = 1;
		reboot_cpu = 0;
		reboot_force = 0;
		klog::clear();
		cpumask_clear(&__cpu_possible_mask);
		for (int cpu = 0; cpu < 8; cpu++)
			cpumask_set_cpu(cpu, &__cpu_possible_mask);
	}

	int setup(const char *s)
	{
		std::string copy = s;
		return reboot_setup(copy.data());
	}
};

TEST_F(RebootOption, Items)
{
	struct {
		const char *option;
		enum reboot_mode mode;
		enum reboot_type type;
		int cpu, force;
	} cases[] = {
		{ "w", REBOOT_WARM, BOOT_ACPI, 0, 0 },
		{ "warm,k", REBOOT_WARM, BOOT_KBD, 0, 0 },
		{ "h", REBOOT_HARD, BOOT_ACPI, 0, 0 },
		{ "g", REBOOT_GPIO, BOOT_ACPI, 0, 0 },
		{ "s2", REBOOT_COLD, BOOT_ACPI, 2, 0 },
		{ "soft", REBOOT_SOFT, BOOT_ACPI, 0, 0 },
		{ "smp3", REBOOT_COLD, BOOT_ACPI, 3, 0 },
		{ "s0x5", REBOOT_COLD, BOOT_ACPI, 5, 0 },
		{ "b,a,t,e,p", REBOOT_COLD, BOOT_CF9_FORCE, 0, 0 },
		{ "t", REBOOT_COLD, BOOT_TRIPLE, 0, 0 },
		{ "f,c", REBOOT_COLD, BOOT_ACPI, 0, 1 },
	};
	for (auto &c : cases) {
		SetUp();
		EXPECT_EQ(setup(c.option), 1) << c.option;
		EXPECT_EQ(reboot_mode, c.mode) << c.option;
		EXPECT_EQ(reboot_type, c.type) << c.option;
		EXPECT_EQ(reboot_cpu, c.cpu) << c.option;
		EXPECT_EQ(reboot_force, c.force) << c.option;
		EXPECT_EQ(reboot_default, 0) << c.option;
	}
}

TEST_F(RebootOption, UnknownItemStillTurnsQuirksOff)
{
	EXPECT_EQ(setup("xyz"), 1);
	EXPECT_EQ(reboot_default, 0);
	EXPECT_EQ(reboot_mode, REBOOT_COLD);
	EXPECT_EQ(reboot_type, BOOT_ACPI);
}

TEST_F(RebootOption, CpuBeyondPossibleIsIgnored)
{
	EXPECT_EQ(setup("s99"), 1);
	EXPECT_EQ(reboot_cpu, 0);
	EXPECT_EQ(klog::text, "reboot: Ignoring the CPU number in reboot= option. CPU 99 exceeds "
			      "possible cpu number 8\n");
}

} // namespace
