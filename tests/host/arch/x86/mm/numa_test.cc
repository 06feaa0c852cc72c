// NUMA set-up over boot memory regions: the fake node, "numa=off", the
// emulated layouts of "numa=fake=" with their messages and distance lists,
// the clean-up of firmware blocks, and the distance table's checks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/mman.h>
#include <vector>

#include <asm/pgtable.h>
#include <tarel/errno.h>
#include <asm/topology.h>
#include <tarel/memblock.h>
#include <tarel/mm.h>
#include <tarel/nodemask.h>

#include "../../../../../arch/x86/mm/numa_internal.h"
#include "../../../kernel/printk/printk_host.h"

extern "C" {
void initmem_init(void);
int amd_numa_init(void);
}

// A fake PCI configuration space for the northbridge decoder.
namespace {
bool pci_allowed = true;
std::map<unsigned, u32> pci_space;
unsigned pci_key(u8 slot, u8 func, u8 offset) { return (unsigned)slot << 16 | (unsigned)func << 8 | offset; }
} // namespace

extern "C" int early_pci_allowed(void)
{
	return pci_allowed;
}

extern "C" u32 read_pci_config(u8 bus, u8 slot, u8 func, u8 offset)
{
	auto it = pci_space.find(pci_key(slot, func, offset));
	return bus == 0 && it != pci_space.end() ? it->second : 0xffffffffu;
}

namespace {

constexpr u64 MiB = 1ULL << 20;

// The kernel log from the last clear() on, one line per record.
namespace klog {
alignas(8) char buf[1 << 17];
std::string text;

void clear()
{
	printk(KERN_CONT "\n");
	use_log_buffer(buf, sizeof(buf));
}

const std::string &read()
{
	text.clear();
	for (const record &r : log_records())
		text += r.text + "\n";
	return text;
}
} // namespace klog

// A machine whose physical memory is a sparse host mapping (only what the
// set-up writes is ever backed), with the given RAM ranges in memblock.
class NumaMachine {
public:
	explicit NumaMachine(std::vector<std::pair<u64, u64>> ram, const char *fake = nullptr)
	{
		mem = mmap(nullptr, kSpan, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
		saved_offset = page_offset_base;
		page_offset_base = (unsigned long)mem;
		for (int i = 0; i < MAX_NUMNODES; i++)
			saved_nodes[i] = node_data[i];
		for (int s = 0; s < NR_NODE_STATES; s++)
			saved_states[s] = node_states[s];
		saved_nr_online = nr_online_nodes;
		reset_memblock();
		for (auto &r : ram)
			EXPECT_EQ(memblock_add(r.first, r.second - r.first), 0);
		max_pfn = PFN_DOWN(ram.back().second);
		max_low_pfn = max_pfn;
		max_pfn_mapped = max_pfn;
		numa_off = 0;
		numa_distance = nullptr;
		numa_distance_cnt = 0;
		numa_emu_cmdline(fake_text(fake));
		klog::clear();
	}
	~NumaMachine()
	{
		numa_emu_cmdline(nullptr);
		numa_distance = nullptr;
		numa_distance_cnt = 0;
		reset_memblock();
		for (int i = 0; i < MAX_NUMNODES; i++)
			node_data[i] = saved_nodes[i];
		for (int s = 0; s < NR_NODE_STATES; s++)
			node_states[s] = saved_states[s];
		nr_online_nodes = saved_nr_online;
		page_offset_base = saved_offset;
		munmap(mem, kSpan);
	}

	bool logged(const std::string &line) { return klog::read().find(line + "\n") != std::string::npos; }

private:
	static constexpr size_t kSpan = 9ULL << 30;

	static void reset_memblock()
	{
		for (struct memblock_type *t : { &memblock.memory, &memblock.reserved }) {
			t->cnt = 1;
			t->total_size = 0;
			t->regions[0] = { 0, 0, MEMBLOCK_NONE, MAX_NUMNODES };
		}
		memblock.current_limit = MEMBLOCK_ALLOC_ANYWHERE;
	}

	char *fake_text(const char *fake)
	{
		if (!fake)
			return nullptr;
		text = fake;
		return text.data();
	}

	void *mem;
	std::string text;
	unsigned long saved_offset;
	pg_data_t *saved_nodes[MAX_NUMNODES];
	nodemask_t saved_states[NR_NODE_STATES];
	unsigned int saved_nr_online;
};

// The pinned QEMU machine's map: 512 MiB less the BIOS areas.
const std::vector<std::pair<u64, u64>> kQemu512 = { { 0x1000, 0x9f000 }, { 0x100000, 0x1ffe0000 } };

TEST(Numa, SingleFakeNodeAndNumaOff)
{
	{
		NumaMachine m(kQemu512);
		initmem_init();
		EXPECT_TRUE(m.logged("No NUMA configuration found"));
		EXPECT_TRUE(m.logged("Faking a node at [mem 0x0000000000000000-0x000000001ffdffff]"));
		EXPECT_TRUE(node_online(0));
		EXPECT_EQ(num_online_nodes(), 1);
		EXPECT_EQ(numa_meminfo.nr_blks, 1);
		EXPECT_EQ(__node_distance(0, 0), 10);
		EXPECT_EQ(__node_distance(0, 5), 20) << "outside the table";
	}
	{
		NumaMachine m(kQemu512);
		numa_off = 1;
		initmem_init();
		EXPECT_TRUE(m.logged("NUMA turned off"));
		EXPECT_EQ(num_online_nodes(), 1);
	}
}

TEST(Numa, FakeTwoNodesInterleaved)
{
	NumaMachine m(kQemu512, "2");
	initmem_init();
	EXPECT_TRUE(m.logged("Faking node 0 at [mem 0x0000000000000000-0x000000000fffffff] (256MB)")) << klog::read();
	EXPECT_TRUE(m.logged("Faking node 1 at [mem 0x0000000010000000-0x000000001ffdffff] (255MB)"));
	EXPECT_EQ(num_online_nodes(), 2);
	EXPECT_EQ(numa_meminfo.nr_blks, 2);
	// Both are carved from real node 0, which has no distance table.
	EXPECT_EQ(emu_nid_to_phys[1], 0);
	EXPECT_EQ(__node_distance(0, 1), 10);
	EXPECT_EQ(__node_distance(1, 1), 10);
	EXPECT_EQ(memory_add_physaddr_to_nid(0x18000000), 1);
	EXPECT_EQ(memory_add_physaddr_to_nid(0x7fffffffULL), 0) << "outside every block: block 0's node";
}

struct fake_case {
	const char *what;
	const char *text;
	std::vector<std::string> lines;
	int nodes;
};

TEST(Numa, FakeLayoutTable)
{
	const std::vector<std::pair<u64, u64>> gib2 = { { 0x1000, 0x9f000 }, { 0x100000, 2048 * MiB } };
	const fake_case cases[] = {
		{ "one node over all memory", "1",
		  { "Faking node 0 at [mem 0x0000000000000000-0x000000007fffffff] (2048MB)" }, 1 },
		{ "more than 64 nodes are reduced; 64 nodes of 2 GiB less the holes are below 32 MiB",
		  "128",
		  { "numa=fake=128 too large, reducing to 64",
		    "Not enough memory for each node.  NUMA emulation disabled." }, 1 },
		{ "a size below the granule is raised; a node short of memory grows", "16M",
		  { "Fake node size 16MB too small, increasing to 32MB",
		    "Faking node 0 at [mem 0x0000000000000000-0x0000000003ffffff] (64MB)",
		    "Faking node 62 at [mem 0x000000007e000000-0x000000007fffffff] (32MB)" }, 63 },
		{ "nodes of a given size; the rest too small for another joins the last", "512M",
		  { "Faking node 0 at [mem 0x0000000000000000-0x0000000021ffffff] (544MB)",
		    "Faking node 2 at [mem 0x0000000042000000-0x000000007fffffff] (992MB)" }, 3 },
		{ "uniform: 3 per node, the share rounded up to 32 MiB", "3U",
		  { "Fake node size 682MB too small, increasing to 704MB",
		    "Faking node 0 at [mem 0x0000000000000000-0x000000002bffffff] (704MB)" }, 3 },
	};
	for (const auto &c : cases) {
		NumaMachine m(gib2, c.text);
		initmem_init();
		for (const auto &l : c.lines)
			EXPECT_TRUE(m.logged(l)) << c.what << ": " << l << "\n" << klog::read();
		EXPECT_EQ(num_online_nodes(), c.nodes) << c.what;
	}
}

TEST(Numa, NodeBoundaryBelow4GiBMovesTo4GiB)
{
	// RAM up to 3 GiB and from 4 GiB: a 3040 MiB node would end at 3 GiB,
	// leaving nothing below 4 GiB for the next one.
	const std::vector<std::pair<u64, u64>> ram = {
		{ 0x1000, 0x9f000 }, { 0x100000, 3072 * MiB }, { 4096 * MiB, 8192 * MiB } };
	NumaMachine m(ram, "3040M");
	initmem_init();
	EXPECT_TRUE(m.logged("Faking node 0 at [mem 0x0000000000000000-0x00000000ffffffff] (4096MB)")) << klog::read();
}

TEST(Numa, DistanceList)
{
	{
		NumaMachine m(kQemu512, "2:10,30,40,");
		initmem_init();
		EXPECT_EQ(__node_distance(0, 1), 30);
		EXPECT_EQ(__node_distance(1, 0), 40);
		EXPECT_EQ(__node_distance(1, 1), 10) << "the list ran out: the computed default";
	}
	{
		NumaMachine m(kQemu512, "2:10,30,40");
		initmem_init();
		EXPECT_EQ(__node_distance(0, 1), 30);
		EXPECT_EQ(__node_distance(1, 0), 10)
			<< "a last value without a comma does not count: the computed default";
	}
}

TEST(Numa, CleanupJoinsBlocksOfOneNodeAcrossHoles)
{
	NumaMachine m({ { 0, 1024 * MiB } });
	struct numa_meminfo mi = {};
	auto add = [&](int nid, u64 s, u64 e) { mi.blk[mi.nr_blks++] = { s, e, nid }; };

	add(1, 0, 64 * MiB);
	add(1, 128 * MiB, 256 * MiB);
	EXPECT_EQ(numa_cleanup_meminfo(&mi), 0);
	EXPECT_EQ(mi.nr_blks, 1);
	EXPECT_EQ(mi.blk[0].end, 256 * MiB);
	EXPECT_TRUE(m.logged("NUMA: Node 1 [mem 0x00000000-0x03ffffff] + [mem 0x08000000-0x0fffffff] -> [mem 0x00000000-0x0fffffff]"));
	EXPECT_EQ(mi.blk[1].nid, NUMA_NO_NODE) << "unused entries cleared";

	mi = {};
	add(1, 0, 64 * MiB);
	add(1, 128 * MiB, 256 * MiB);
	add(2, 64 * MiB, 128 * MiB);
	EXPECT_EQ(numa_cleanup_meminfo(&mi), 0);
	EXPECT_EQ(mi.nr_blks, 3) << "node 2 lies in the hole";

	mi = {};
	add(1, 0, 64 * MiB);
	add(2, 32 * MiB, 96 * MiB);
	EXPECT_EQ(numa_cleanup_meminfo(&mi), -EINVAL);
	EXPECT_TRUE(m.logged("node 1 [mem 0x00000000-0x03ffffff] overlaps with node 2 [mem 0x02000000-0x05ffffff]"));

	mi = {};
	add(3, 2048 * MiB, 4096 * MiB); // beyond RAM: dropped
	add(3, 0, 2048 * MiB);          // trimmed to the end of RAM
	EXPECT_EQ(numa_cleanup_meminfo(&mi), 0);
	EXPECT_EQ(mi.nr_blks, 1);
	EXPECT_EQ(mi.blk[0].end, 1024 * MiB);
}

TEST(Numa, DistanceTableChecksWarnOnce)
{
	NumaMachine m(kQemu512);
	node_set(0, numa_nodes_parsed);
	node_set(1, numa_nodes_parsed);
	numa_set_distance(0, 1, 17);
	EXPECT_EQ(numa_distance_cnt, 2);
	EXPECT_EQ(__node_distance(0, 1), 17);
	numa_set_distance(1, 1, 20);
	EXPECT_TRUE(m.logged("Warning: invalid distance parameter, from=1 to=1 distance=20"));
	klog::clear();
	numa_set_distance(1, 0, 300);
	EXPECT_EQ(klog::read(), "") << "each warning is printed once";
	EXPECT_EQ(__node_distance(1, 0), 20);
	numa_set_distance(2, 0, 30);
	EXPECT_TRUE(m.logged("Warning: node ids are out of bound, from=2 to=0 distance=30"));
	numa_reset_distance();
	nodes_clear(numa_nodes_parsed);
}

TEST(Numa, InvalidBlocksAreIgnored)
{
	NumaMachine m(kQemu512);
	numa_meminfo = {};
	EXPECT_EQ(numa_add_memblk(70, 0, MiB), 0);
	EXPECT_TRUE(m.logged("Warning: invalid memblk node 70 [mem 0x00000000-0x000fffff]"));
	EXPECT_EQ(numa_add_memblk(1, 5 * MiB, 5 * MiB), 0);
	EXPECT_EQ(numa_meminfo.nr_blks, 0);
	for (int i = 0; i < NR_NODE_MEMBLKS; i++)
		ASSERT_EQ(numa_add_memblk(0, i * MiB, (i + 1) * MiB), 0);
	EXPECT_EQ(numa_add_memblk(0, 200 * MiB, 201 * MiB), -EINVAL);
	EXPECT_TRUE(m.logged("too many memblk ranges"));
	numa_meminfo = {};
}

// --- AMD northbridge ---------------------------------------------------------

// A northbridge at device 24 with the given node count and base/limit
// register pairs.
void northbridge(int nodes, std::vector<std::pair<u32, u32>> pairs)
{
	pci_space.clear();
	pci_space[pci_key(24, 0, 0x00)] = 0x1022 | 0x1100u << 16;
	pci_space[pci_key(24, 1, 0x00)] = 0x1022 | 0x1101u << 16;
	pci_space[pci_key(24, 0, 0x60)] = (u32)(nodes - 1) << 4;
	for (size_t i = 0; i < pairs.size(); i++) {
		pci_space[pci_key(24, 1, (u8)(0x40 + i * 8))] = pairs[i].first;
		pci_space[pci_key(24, 1, (u8)(0x44 + i * 8))] = pairs[i].second;
	}
}

TEST(AmdNuma, NodesFromTheAddressMap)
{
	const std::vector<std::pair<u64, u64>> gib2 = { { 0x1000, 0x9f000 }, { 0x100000, 2048 * MiB } };
	NumaMachine m(gib2);
	nodes_clear(numa_nodes_parsed);
	numa_meminfo = {};

	// Node 0: 0 .. 1 GiB - 1, node 1: 1 GiB .. 2 GiB - 1 (limits name the
	// last 16-MiB block); register pairs 2 and 3 disabled.
	northbridge(2, { { 0x00000003, 0x003f0000 }, { 0x00400003, 0x007f0001 } });
	EXPECT_EQ(amd_numa_init(), 0);
	EXPECT_TRUE(m.logged("Scanning NUMA topology in Northbridge 24"));
	EXPECT_TRUE(m.logged("Number of physical nodes 2"));
	EXPECT_TRUE(m.logged("Node 0 MemBase 0000000000000000 Limit 0000000040000000"));
	EXPECT_TRUE(m.logged("Node 1 MemBase 0000000040000000 Limit 0000000080000000"));
	EXPECT_EQ(numa_meminfo.nr_blks, 2);
	EXPECT_TRUE(node_isset(1, numa_nodes_parsed));

	struct {
		const char *what;
		int nodes;
		std::vector<std::pair<u32, u32>> pairs;
		int want;
		const char *line;
	} cases[] = {
		{ "one node: nothing to do", 1, { { 0x3, 0x7f0000 } }, -ENOENT, nullptr },
		{ "interleaving stops the decoder", 2, { { 0x103, 0x3f0000 }, { 0x400003, 0x7f0001 } }, -EINVAL,
		  "Node 0 using interleaving mode 1/0" },
		{ "unsorted bases", 2, { { 0x400003, 0x7f0000 }, { 0x3, 0x3f0001 } }, -EINVAL,
		  "Node map not sorted 40000000,0" },
		{ "a node beyond the count is ignored", 2, { { 0x3, 0x3f0000 }, { 0x400003, 0x7f0005 } }, 0,
		  "Ignoring excess node 5 (400003:7f0005)" },
		{ "every pair disabled", 2, { { 0x0, 0x3f0000 }, { 0x0, 0x7f0001 } }, -ENOENT,
		  "Skipping disabled node 1" },
	};
	for (const auto &c : cases) {
		nodes_clear(numa_nodes_parsed);
		numa_meminfo = {};
		klog::clear();
		northbridge(c.nodes, c.pairs);
		EXPECT_EQ(amd_numa_init(), c.want) << c.what;
		if (c.line)
			EXPECT_TRUE(m.logged(c.line)) << c.what << "\n" << klog::read();
	}

	pci_space.clear();
	EXPECT_EQ(amd_numa_init(), -ENOENT) << "no northbridge";
	pci_allowed = false;
	EXPECT_EQ(amd_numa_init(), -EINVAL) << "no early PCI access";
	pci_allowed = true;
	nodes_clear(numa_nodes_parsed);
	numa_meminfo = {};
}

} // namespace
