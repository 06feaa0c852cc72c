/* Cache descriptors and extended topology from fake CPUID leaves: leaf 4
 * sizes and last-level-cache ids, the leaf-2 descriptor table, the AMD
 * leaf counts and cache ids, and the decoding of leaf 0xB. */
#include <tarel/percpu.h>

#include "cpu_host.h"

extern "C" {
extern u16 num_cache_leaves;
DECLARE_PER_CPU(u16, cpu_llc_id);
}

namespace {

/* Leaf 4 registers for one cache: type (1 data, 2 instruction,
 * 3 unified), level, threads sharing, and its geometry. */
void leaf4(int sub, u32 type, u32 level, u32 sharing, u32 ways, u32 line, u32 sets)
{
	fake_cpu_set_cpuid(4, (u32)sub, type | level << 5 | 1u << 8 | (sharing - 1) << 14,
			   (ways - 1) << 22 | (line - 1), sets - 1, 0);
}

/* The boot processor's record: it counts the leaves every time. */
class CacheInfo : public ::testing::Test {
protected:
	struct cpuinfo_x86 &c = boot_cpu_data;

	void SetUp() override
	{
		reset_cpu_state();
		num_cache_leaves = 0;
		c.x86_vendor = X86_VENDOR_INTEL;
		c.x86 = 6;
		c.cpu_index = 1;
		per_cpu(cpu_llc_id, 1) = 0xffff;
	}
};

TEST_F(CacheInfo, Leaf4SizesAndLastLevelId)
{
	const struct {
		const char *why;
		bool l3;
		unsigned int size, llc;
	} cases[] = {
		/* APIC id 0x1d: the L2 shared by 2 threads clears bit 0, the
		 * L3 shared by 16 clears bits 0-3. */
		{ "L3 present: its size and id", true, 8192, 0x10 },
		{ "L2 last: its size and id", false, 1024, 0x1c },
	};

	for (const auto &k : cases) {
		SCOPED_TRACE(k.why);
		SetUp();
		c.cpuid_level = 0xb;
		c.apicid = 0x1d;
		leaf4(0, 1, 1, 2, 8, 64, 64);        /* 32 KB */
		leaf4(1, 2, 1, 2, 8, 64, 64);        /* 32 KB */
		leaf4(2, 3, 2, 2, 16, 64, 1024);     /* 1 MB */
		if (k.l3)
			leaf4(3, 3, 3, 16, 16, 64, 8192); /* 8 MB */
		init_intel_cacheinfo(&c);
		EXPECT_EQ(num_cache_leaves, k.l3 ? 4 : 3);
		EXPECT_EQ(c.x86_cache_size, k.size);
		EXPECT_EQ(per_cpu(cpu_llc_id, 1), k.llc);
	}
}

TEST_F(CacheInfo, Leaf2DescriptorsWithoutLeaf4)
{
	c.cpuid_level = 2;
	c.phys_proc_id = 3;
	/* Read twice (count byte 2): 0x30 L1i 32 and 0x2c L1d 32 in EAX,
	 * 0x49 L3 4 MB in EBX, ECX with bit 31 holds nothing, 0x7d L2 2 MB
	 * in EDX. */
	fake_cpu_set_cpuid(2, 0, 0x2c300002, 0x00000049, 0x80000046, 0x0000007d);
	init_intel_cacheinfo(&c);
	EXPECT_EQ(c.x86_cache_size, 8192u) << "the L3 of two reads";
	EXPECT_EQ(fake_cpu_cpuid_count_leaf(2), 3u) << "the count read and two descriptor reads";
	EXPECT_EQ(per_cpu(cpu_llc_id, 1), 3) << "no cache id: the package";
}

TEST_F(CacheInfo, Leaf2SizesSumByLevel)
{
	c.cpuid_level = 2;
	/* Only L1: 0x0a (8 KB data) and 0x06 (8 KB instruction), and 0x70,
	 * a trace cache, which is no size. */
	fake_cpu_set_cpuid(2, 0, 0x060a7001, 0, 0, 0);
	init_intel_cacheinfo(&c);
	EXPECT_EQ(c.x86_cache_size, 16u);
}

TEST_F(CacheInfo, Family15TakesOnlyTheTraceCacheFromLeaf2)
{
	c.x86 = 15;
	c.cpuid_level = 5;
	c.apicid = 1;
	leaf4(0, 1, 1, 2, 8, 64, 32);    /* 16 KB */
	leaf4(1, 3, 2, 2, 8, 64, 2048);  /* 1 MB */
	/* Leaf 2 also claims a 512 KB L3 (0x22) and a 32 KB L1d (0x2c)
	 * beside its trace cache (0x70): neither counts. */
	fake_cpu_set_cpuid(2, 0, 0x2c702201, 0, 0, 0);
	init_intel_cacheinfo(&c);
	EXPECT_EQ(c.x86_cache_size, 1024u) << "leaf 4's L2, no L3 from the descriptors";
	EXPECT_EQ(per_cpu(cpu_llc_id, 1), 0) << "the leaf-4 L2 id";
}

TEST_F(CacheInfo, AmdLeafCountsAndCacheIds)
{
	c.x86_vendor = X86_VENDOR_AMD;
	c.extended_cpuid_level = 0x80000008;
	fake_cpu_set_cpuid(0x80000006, 0, 0, 0, 0x02006140, 0);
	init_amd_cacheinfo(&c);
	EXPECT_EQ(num_cache_leaves, 3) << "no L3";

	fake_cpu_set_cpuid(0x80000006, 0, 0, 0, 0x02006140, 0x00406140);
	init_amd_cacheinfo(&c);
	EXPECT_EQ(num_cache_leaves, 4) << "an L3";

	c.x86 = 0x15;
	cacheinfo_amd_init_llc_id(&c, 1, 5);
	EXPECT_EQ(per_cpu(cpu_llc_id, 1), 5) << "below Zen: the node";

	c.x86 = 0x17;
	c.x86_model = 0x01;
	c.apicid = 0x1b;
	cacheinfo_amd_init_llc_id(&c, 1, 5);
	EXPECT_EQ(per_cpu(cpu_llc_id, 1), 3) << "one L3 per eight threads";

	/* Later models: the last 0x8000001D leaf, shared by 16 threads. */
	c.x86 = 0x19;
	fake_cpu_set_cpuid(0x8000001d, 0, 0x121, 0, 0, 0);
	fake_cpu_set_cpuid(0x8000001d, 1, 0x3c163, 0, 0, 0);
	c.apicid = 0x35;
	cacheinfo_amd_init_llc_id(&c, 1, 5);
	EXPECT_EQ(per_cpu(cpu_llc_id, 1), 3);
}

TEST(ExtendedTopology, Leaf0xB)
{
	const struct {
		const char *why;
		int level;
		u32 ebx0, ecx0, ecx1;
		int ret;
	} cases[] = {
		{ "no leaf 0xB", 0xa, 2, 0x100, 0x201, -1 },
		{ "EBX 0", 0xb, 0, 0x100, 0x201, -1 },
		{ "first level not SMT", 0xb, 2, 0x200, 0x201, -1 },
		{ "usable", 0xb, 2, 0x100, 0x201, 0 },
	};

	for (const auto &k : cases) {
		SCOPED_TRACE(k.why);
		struct cpuinfo_x86 c = {};

		reset_cpu_state();
		c.cpuid_level = k.level;
		/* x2APIC id 0x2b: thread bit 0, core bits 1-4, package above. */
		fake_cpu_set_cpuid(0xb, 0, 1, k.ebx0, k.ecx0, 0x2b);
		fake_cpu_set_cpuid(0xb, 1, 5, 16, k.ecx1, 0x2b);
		EXPECT_EQ(detect_extended_topology(&c), k.ret);
		EXPECT_EQ(cpu_has(&c, X86_FEATURE_XTOPOLOGY), k.ret == 0);
		if (k.ret)
			continue;
		EXPECT_EQ(c.initial_apicid, 0x2b);
		EXPECT_EQ(c.apicid, 0x2b);
		EXPECT_EQ(c.cpu_core_id, 5);
		EXPECT_EQ(c.phys_proc_id, 1);
		EXPECT_EQ(c.x86_max_cores, 8);
		EXPECT_EQ(smp_num_siblings, 2);
	}
}

TEST(ExtendedTopology, WithoutACoreLevelThePackageFollowsTheThreads)
{
	struct cpuinfo_x86 c = {};

	reset_cpu_state();
	c.cpuid_level = 0xb;
	fake_cpu_set_cpuid(0xb, 0, 1, 2, 0x100, 0x7);
	fake_cpu_set_cpuid(0xb, 1, 0, 0, 0x001, 0x7);
	ASSERT_EQ(detect_extended_topology(&c), 0);
	EXPECT_EQ(c.phys_proc_id, 3);
	EXPECT_EQ(c.cpu_core_id, 0);
	EXPECT_EQ(c.x86_max_cores, 1);
}

} // namespace
