// Processor registration over a fake local APIC: each row feeds a list of
// MADT entries (APIC id, version) to generic_processor_info and checks the
// logical numbers, the counters and the warnings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../../lib/klog_capture.h"

#include <asm/apic.h>
#include <asm/percpu_early.h>
#include <tarel/cpu.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>

extern "C" {
void generic_processor_info_reset(void);
bool arch_match_cpu_phys_id(int cpu, u64 phys_id);
extern int smp_num_siblings;
}

namespace {

u32 fake_apic_id;  // what the running processor's ID register holds

u32 fake_read(u32 reg)
{
	return reg == APIC_ID ? fake_apic_id << 24 : 0;
}

struct apic fake_flat;

struct Entry {
	int apicid;
	int version;
	int expect;  // logical number or negative errno
};

struct Row {
	const char *what;
	unsigned int nr_cpus;
	int boot_apicid;
	int disabled_apicid;
	std::vector<Entry> entries;
	unsigned int disabled;
	std::vector<const char *> warnings;
};

class ProcessorInfo : public ::testing::Test {
protected:
	struct apic *saved_apic;
	unsigned int saved_nr;
	struct cpumask saved_possible, saved_present;

	void SetUp() override
	{
		saved_apic = apic;
		saved_nr = nr_cpu_ids;
		cpumask_copy(&saved_possible, cpu_possible_mask);
		cpumask_copy(&saved_present, cpu_present_mask);
		fake_flat = apic_flat;
		fake_flat.read = fake_read;
		apic = &fake_flat;
	}

	void TearDown() override
	{
		apic = saved_apic;
		nr_cpu_ids = saved_nr;
		disabled_cpu_apicid = 0xFFFF;
		cpumask_copy(&__cpu_possible_mask, &saved_possible);
		cpumask_copy(&__cpu_present_mask, &saved_present);
		generic_processor_info_reset();
		num_processors = 0;
		disabled_cpus = 0;
		physids_clear(&phys_cpu_present_map);
	}

	void start(unsigned int nr, int boot_apicid, int disabled)
	{
		generic_processor_info_reset();
		nr_cpu_ids = nr;
		num_processors = 0;
		disabled_cpus = 0;
		max_physical_apicid = 0;
		physids_clear(&phys_cpu_present_map);
		cpumask_clear(&__cpu_possible_mask);
		cpumask_clear(&__cpu_present_mask);
		boot_cpu_physical_apicid = (unsigned int)boot_apicid;
		boot_cpu_apic_version = 0x14;
		fake_apic_id = (u32)boot_apicid;
		disabled_cpu_apicid = disabled;
		klog::clear();
	}
};

const char *kAlmost = "APIC: NR_CPUS/possible_cpus limit of 4 almost reached. Keeping one slot for boot cpu.  "
		      "Processor 3/0x6 ignored.\n";

TEST_F(ProcessorInfo, Table)
{
	const Row rows[] = {
		{ "boot processor listed last: the fourth other entry is refused, the boot one gets 0",
		  4, 0x9, 0xFFFF,
		  { { 2, 0x14, 1 }, { 4, 0x14, 2 }, { 5, 0x14, 3 }, { 6, 0x14, -ENODEV }, { 9, 0x14, 0 } },
		  1, { kAlmost } },
		{ "all slots taken once the boot processor is in: -EINVAL",
		  2, 0x0, 0xFFFF,
		  { { 0, 0x14, 0 }, { 1, 0x14, 1 }, { 2, 0x14, -EINVAL } },
		  1, { "APIC: NR_CPUS/possible_cpus limit of 2 reached. Processor 2/0x2 ignored.\n" } },
		{ "disable_cpu_apicid naming another processor skips it",
		  4, 0x0, 0x2,
		  { { 0, 0x14, 0 }, { 1, 0x14, 1 }, { 2, 0x14, -ENODEV }, { 3, 0x14, 2 } },
		  1, { "APIC: Disabling requested cpu. Processor 2/0x2 ignored.\n" } },
		{ "disable_cpu_apicid naming the boot processor has no effect",
		  4, 0x0, 0x0,
		  { { 0, 0x14, 0 }, { 1, 0x14, 1 } },
		  0, {} },
		{ "version 0 is taken as 0x10 (and then differs from the boot processor's)",
		  4, 0x0, 0xFFFF,
		  { { 0, 0x14, 0 }, { 1, 0x0, 1 } },
		  0, { "BIOS bug: APIC version is 0 for CPU 1/0x1, fixing up to 0x10\n",
		       "BIOS bug: APIC version mismatch, boot CPU: 14, CPU 1: version 10\n" } },
	};

	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		start(r.nr_cpus, r.boot_apicid, r.disabled_apicid);
		int accepted = 0;
		for (const Entry &e : r.entries) {
			int cpu = generic_processor_info(e.apicid, e.version);
			EXPECT_EQ(cpu, e.expect) << "APIC id " << e.apicid;
			if (cpu < 0)
				continue;
			accepted++;
			EXPECT_EQ(early_per_cpu(x86_cpu_to_apicid, cpu), e.apicid);
			EXPECT_EQ(early_per_cpu(x86_bios_cpu_apicid, cpu), e.apicid);
			EXPECT_TRUE(cpumask_test_cpu(cpu, cpu_possible_mask));
			EXPECT_TRUE(cpumask_test_cpu(cpu, cpu_present_mask));
			EXPECT_TRUE(physid_isset(e.apicid, &phys_cpu_present_map));
		}
		EXPECT_EQ(num_processors, (unsigned int)accepted);
		EXPECT_EQ(disabled_cpus, r.disabled);
		for (const char *w : r.warnings)
			EXPECT_NE(klog::text.find(w), std::string::npos) << w << "\nlog:\n" << klog::text;
		if (r.warnings.empty())
			EXPECT_EQ(klog::text, "");
	}
}

// A processor removed (ACPI hot-remove forgets its APIC id) and added
// again gets its old logical number, not the next free one.
TEST_F(ProcessorInfo, ReAddedProcessorKeepsItsNumber)
{
	start(8, 0x0, 0xFFFF);
	ASSERT_EQ(generic_processor_info(0, 0x14), 0);
	ASSERT_EQ(generic_processor_info(4, 0x14), 1);
	ASSERT_EQ(generic_processor_info(8, 0x14), 2);

	set_cpu_present(1, false);
	num_processors--;
	EXPECT_EQ(generic_processor_info(4, 0x14), 1);
	EXPECT_EQ(generic_processor_info(12, 0x14), 3);
	EXPECT_EQ(max_physical_apicid, 12);
	EXPECT_TRUE(arch_match_cpu_phys_id(1, 4));
	EXPECT_FALSE(arch_match_cpu_phys_id(1, 8));
}

TEST_F(ProcessorInfo, PrimaryThread)
{
	struct {
		int siblings;
		unsigned int apicid;
		bool primary;
	} cases[] = {
		{ 1, 0, true }, { 1, 1, true }, { 1, 7, true },
		{ 2, 0, true }, { 2, 1, false }, { 2, 2, true }, { 2, 3, false },
	};
	int saved = smp_num_siblings;

	for (auto &c : cases) {
		smp_num_siblings = c.siblings;
		EXPECT_EQ(apic_id_is_primary_thread(c.apicid), c.primary)
			<< c.siblings << " siblings, APIC id " << c.apicid;
	}
	smp_num_siblings = saved;
}

} // namespace
