/* NUMA set-up: which memory ranges and which CPUs (by local-APIC id)
 * belong to which node, and how far apart the nodes are.  The sources are
 * tried in order (ACPI affinity tables, the AMD northbridge, a single fake
 * node); the result is cleaned up, possibly replaced by emulated nodes,
 * and registered with the boot memory regions before the zones are sized.
 *
 * Start-up runs on one CPU; only numa_meminfo, node_to_cpumask_map, the
 * CPU node map and their readers outlive it. */

#include <asm/page.h>
#include <asm/percpu_early.h>
#include <asm/pgtable.h>
#include <asm/processor.h>
#include <asm/topology.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/memblock.h>
#include <tarel/mm.h>
#include <tarel/mmzone.h>
#include <tarel/nodemask.h>
#include <tarel/percpu-defs.h>
#include <tarel/printk.h>
#include <tarel/string.h>
#include <tarel/types.h>

#include "numa_internal.h"

extern "C" {
/* Early PCI configuration access (mechanism 1), when start-up allows it. */
int early_pci_allowed(void);
u32 read_pci_config(u8 bus, u8 slot, u8 func, u8 offset);
}

/* A local APIC id maps to -1 until a source names its node. */
template <unsigned int N> struct apicid_node_map {
	s16 map[N];
};

template <unsigned int N> constexpr apicid_node_map<N> apicid_node_map_none()
{
	apicid_node_map<N> m{};
	for (unsigned int i = 0; i < N; i++)
		m.map[i] = NUMA_NO_NODE;
	return m;
}

static constinit apicid_node_map<MAX_LOCAL_APIC> apicid_to_node_map =
	apicid_node_map_none<MAX_LOCAL_APIC>();

extern "C" {
s16 *const __apicid_to_node = apicid_to_node_map.map;

int numa_off;
nodemask_t numa_nodes_parsed;
struct numa_meminfo numa_meminfo;

/* ACPI's switch for its NUMA tables: -1 disables them ("numa=noacpi").
 * Weak: the ACPI code owns it once it lands. */
__weak int acpi_numa;
}

/* Nodes with less memory get no descriptor. */
#define NODE_MIN_SIZE (4UL << 20)

static int __init numa_setup(char *opt)
{
	if (!opt)
		return -EINVAL;
	/* Each prefix is matched at the start only: "fake=" takes the whole
	 * rest, so a later "noacpi" belongs to the emulation's text. */
	if (!strncmp(opt, "off", 3))
		numa_off = 1;
	if (!strncmp(opt, "fake=", 5))
		return numa_emu_cmdline(opt + 5);
	if (!strncmp(opt, "noacpi", 6))
		acpi_numa = -1;
	return 0;
}
early_param("numa", numa_setup);

/* ---------------------------------------------------------------------
 * CPU to node
 * --------------------------------------------------------------------- */

extern "C" int numa_cpu_node(int cpu)
{
	int apicid = early_per_cpu(x86_cpu_to_apicid, cpu);

	if (apicid != BAD_APICID)
		return __apicid_to_node[apicid];
	return NUMA_NO_NODE;
}

/* The node of a local APIC id (NUMA_NO_NODE to forget it). */
extern "C" void set_apicid_to_node(int apicid, s16 node)
{
	if (apicid >= 0 && apicid < MAX_LOCAL_APIC)
		__apicid_to_node[apicid] = node;
}

extern "C" void numa_set_node(int cpu, int node)
{
	int *cpu_to_node_map = early_per_cpu_ptr(x86_cpu_to_node_map);

	/* Before the per-CPU areas exist only the early array is there. */
	if (cpu_to_node_map) {
		cpu_to_node_map[cpu] = node;
		return;
	}
	per_cpu(x86_cpu_to_node_map, cpu) = node;
	per_cpu(numa_node, cpu) = node;
}

extern "C" void numa_clear_node(int cpu)
{
	numa_set_node(cpu, NUMA_NO_NODE);
}

extern "C" void __init setup_node_to_cpumask_map(void)
{
	if (nr_node_ids == MAX_NUMNODES)
		setup_nr_node_ids();
	pr_debug("Node to cpumask map for %u nodes\n", nr_node_ids);
}

/* ---------------------------------------------------------------------
 * Memory blocks
 * --------------------------------------------------------------------- */

static int __init numa_add_memblk_to(int nid, u64 start, u64 end, struct numa_meminfo *mi)
{
	if (start == end)
		return 0;
	if (start > end || nid < 0 || nid >= MAX_NUMNODES) {
		pr_warn("Warning: invalid memblk node %d [mem %#010Lx-%#010Lx]\n", nid,
			(unsigned long long)start, (unsigned long long)end - 1);
		return 0;
	}
	if (mi->nr_blks >= NR_NODE_MEMBLKS) {
		pr_err("too many memblk ranges\n");
		return -EINVAL;
	}
	mi->blk[mi->nr_blks].start = start;
	mi->blk[mi->nr_blks].end = end;
	mi->blk[mi->nr_blks].nid = nid;
	mi->nr_blks++;
	return 0;
}

extern "C" void __init numa_remove_memblk_from(int idx, struct numa_meminfo *mi)
{
	mi->nr_blks--;
	memmove(&mi->blk[idx], &mi->blk[idx + 1], (mi->nr_blks - idx) * sizeof(mi->blk[0]));
}

extern "C" int __init numa_add_memblk(int nid, u64 start, u64 end)
{
	return numa_add_memblk_to(nid, start, end, &numa_meminfo);
}

extern "C" int __init numa_cleanup_meminfo(struct numa_meminfo *mi)
{
	const u64 high = PFN_PHYS(max_pfn);
	int i, j, k;

	/* Inside RAM, not empty, over some memory. */
	for (i = 0; i < mi->nr_blks; i++) {
		struct numa_memblk *bi = &mi->blk[i];

		bi->end = min(bi->end, high);
		if (bi->start >= bi->end ||
		    !memblock_overlaps_region(&memblock.memory, bi->start, bi->end - bi->start))
			numa_remove_memblk_from(i--, mi);
	}

	for (i = 0; i < mi->nr_blks; i++) {
		struct numa_memblk *bi = &mi->blk[i];

		for (j = i + 1; j < mi->nr_blks; j++) {
			struct numa_memblk *bj = &mi->blk[j];
			u64 start, end;

			if (bi->end > bj->start && bi->start < bj->end) {
				if (bi->nid != bj->nid) {
					pr_err("node %d [mem %#010Lx-%#010Lx] overlaps with node %d [mem %#010Lx-%#010Lx]\n",
					       bi->nid, (unsigned long long)bi->start,
					       (unsigned long long)bi->end - 1, bj->nid,
					       (unsigned long long)bj->start, (unsigned long long)bj->end - 1);
					return -EINVAL;
				}
				pr_warn("Warning: node %d [mem %#010Lx-%#010Lx] overlaps with itself [mem %#010Lx-%#010Lx]\n",
					bi->nid, (unsigned long long)bi->start, (unsigned long long)bi->end - 1,
					(unsigned long long)bj->start, (unsigned long long)bj->end - 1);
			}

			/* Blocks of one node join unless the hole between them
			 * holds memory of another node. */
			if (bi->nid != bj->nid)
				continue;
			start = min(bi->start, bj->start);
			end = max(bi->end, bj->end);
			for (k = 0; k < mi->nr_blks; k++) {
				struct numa_memblk *bk = &mi->blk[k];

				if (bi->nid == bk->nid)
					continue;
				if (start < bk->end && end > bk->start)
					break;
			}
			if (k < mi->nr_blks)
				continue;
			pr_info("NUMA: Node %d [mem %#010Lx-%#010Lx] + [mem %#010Lx-%#010Lx] -> [mem %#010Lx-%#010Lx]\n",
				bi->nid, (unsigned long long)bi->start, (unsigned long long)bi->end - 1,
				(unsigned long long)bj->start, (unsigned long long)bj->end - 1,
				(unsigned long long)start, (unsigned long long)end - 1);
			bi->start = start;
			bi->end = end;
			numa_remove_memblk_from(j--, mi);
		}
	}

	for (i = mi->nr_blks; i < NR_NODE_MEMBLKS; i++) {
		mi->blk[i].start = mi->blk[i].end = 0;
		mi->blk[i].nid = NUMA_NO_NODE;
	}
	return 0;
}

extern "C" void __init numa_nodemask_from_meminfo(nodemask_t *nodemask, const struct numa_meminfo *mi)
{
	for (int i = 0; i < NR_NODE_MEMBLKS; i++)
		if (mi->blk[i].start != mi->blk[i].end && mi->blk[i].nid != NUMA_NO_NODE)
			node_set(mi->blk[i].nid, *nodemask);
}

/* ---------------------------------------------------------------------
 * Distances
 * --------------------------------------------------------------------- */

extern "C" void __init numa_reset_distance(void)
{
	size_t size = (size_t)numa_distance_cnt * numa_distance_cnt;

	/* A failed allocation (the mark 1, count 0) owns nothing. */
	if (numa_distance_cnt)
		memblock_free(__pa(numa_distance), size);
	numa_distance_cnt = 0;
	numa_distance = NULL;
}

static int __init numa_alloc_distance(void)
{
	nodemask_t nodes_parsed = numa_nodes_parsed;
	int i, j, cnt = 0;

	numa_nodemask_from_meminfo(&nodes_parsed, &numa_meminfo);
	for_each_node_mask(i, nodes_parsed)
		cnt = i;
	cnt++;
	size_t size = (size_t)cnt * cnt;

	phys_addr_t phys = memblock_find_in_range(0, PFN_PHYS(max_pfn_mapped), size, PAGE_SIZE);
	if (!phys) {
		pr_warn("Warning: can't allocate distance table!\n");
		/* Don't retry until the table is reset. */
		numa_distance = (u8 *)1;
		return -ENOMEM;
	}
	memblock_reserve(phys, size);
	numa_distance = (u8 *)__va(phys);
	numa_distance_cnt = cnt;
	for (i = 0; i < cnt; i++)
		for (j = 0; j < cnt; j++)
			numa_distance[i * cnt + j] = i == j ? LOCAL_DISTANCE : REMOTE_DISTANCE;
	printk(KERN_DEBUG "NUMA: Initialized distance table, cnt=%d\n", cnt);
	return 0;
}

extern "C" void __init numa_set_distance(int from, int to, int distance)
{
	if (!numa_distance && numa_alloc_distance() < 0)
		return;
	if (from >= numa_distance_cnt || to >= numa_distance_cnt || from < 0 || to < 0) {
		pr_warn_once("Warning: node ids are out of bound, from=%d to=%d distance=%d\n", from, to,
			     distance);
		return;
	}
	if ((u8)distance != distance || (from == to && distance != LOCAL_DISTANCE)) {
		pr_warn_once("Warning: invalid distance parameter, from=%d to=%d distance=%d\n", from,
			     to, distance);
		return;
	}
	numa_distance[from * numa_distance_cnt + to] = (u8)distance;
}

/* ---------------------------------------------------------------------
 * Node descriptors and registration
 * --------------------------------------------------------------------- */

extern "C" void __init alloc_node_data(int nid)
{
	const size_t nd_size = roundup(sizeof(pg_data_t), PAGE_SIZE);

	/* On the node if possible, else anywhere the kernel can reach. */
	phys_addr_t nd_pa = memblock_alloc_nid(nd_size, SMP_CACHE_BYTES, nid);
	if (!nd_pa)
		nd_pa = memblock_alloc_range(nd_size, SMP_CACHE_BYTES, 0, MEMBLOCK_ALLOC_ACCESSIBLE,
					     MEMBLOCK_NONE);
	if (!nd_pa) {
		pr_err("Cannot find %zu bytes in any node (initial node: %d)\n", nd_size, nid);
		return;
	}
	void *nd = __va(nd_pa);

	pr_info("NODE_DATA(%d) allocated [mem %#010Lx-%#010Lx]\n", nid, (unsigned long long)nd_pa,
		(unsigned long long)nd_pa + nd_size - 1);
	int tnid = early_pfn_to_nid(nd_pa >> PAGE_SHIFT);
	if (tnid != nid)
		pr_info("    NODE_DATA(%d) on node %d\n", nid, tnid);

	node_data[nid] = (pg_data_t *)nd;
	memset(NODE_DATA(nid), 0, sizeof(pg_data_t));
	node_set_online(nid);
}

/* Memory of the nodes that hold the kernel (boot-reserved ranges) can
 * never be unplugged. */
static void __init numa_clear_kernel_node_hotplug(void)
{
	nodemask_t numa_kernel_nodes;
	struct memblock_region *mb_region;

	nodes_clear(numa_kernel_nodes);
	for (int i = 0; i < numa_meminfo.nr_blks; i++) {
		struct numa_memblk *mb = &numa_meminfo.blk[i];

		WARN_ON_ONCE(memblock_set_node(mb->start, mb->end - mb->start, &memblock.reserved, mb->nid));
	}
	for_each_memblock(reserved, mb_region) {
		int nid = memblock_get_region_node(mb_region);

		if (nid != MAX_NUMNODES)
			node_set(nid, numa_kernel_nodes);
	}
	for (int i = 0; i < numa_meminfo.nr_blks; i++) {
		int nid = numa_meminfo.blk[i].nid;

		if (!node_isset(nid, numa_kernel_nodes))
			continue;
		memblock_clear_hotplug(numa_meminfo.blk[i].start,
				       numa_meminfo.blk[i].end - numa_meminfo.blk[i].start);
	}
}

/* The layout must cover the firmware's RAM but for less than 1 MiB. */
static bool __init numa_meminfo_cover_memory(const struct numa_meminfo *mi)
{
	unsigned long numaram = 0, e820ram;

	for (int i = 0; i < mi->nr_blks; i++) {
		unsigned long s = mi->blk[i].start >> PAGE_SHIFT;
		unsigned long e = mi->blk[i].end >> PAGE_SHIFT;

		numaram += e - s;
		numaram -= __absent_pages_in_range(mi->blk[i].nid, s, e);
		if ((long)numaram < 0)
			numaram = 0;
	}
	e820ram = max_pfn - absent_pages_in_range(0, max_pfn);
	if ((long)(e820ram - numaram) >= (1L << (20 - PAGE_SHIFT))) {
		printk(KERN_ERR "NUMA: nodes only cover %LuMB of your %LuMB e820 RAM. Not used.\n",
		       (unsigned long long)(numaram << PAGE_SHIFT) >> 20,
		       (unsigned long long)(e820ram << PAGE_SHIFT) >> 20);
		return false;
	}
	return true;
}

static int __init numa_register_memblks(struct numa_meminfo *mi)
{
	int i, nid;

	/* Nodes with CPUs but no memory count too. */
	node_possible_map = numa_nodes_parsed;
	numa_nodemask_from_meminfo(&node_possible_map, mi);
	if (WARN_ON(nodes_empty(node_possible_map)))
		return -EINVAL;

	for (i = 0; i < mi->nr_blks; i++) {
		struct numa_memblk *mb = &mi->blk[i];

		memblock_set_node(mb->start, mb->end - mb->start, &memblock.memory, mb->nid);
	}
	numa_clear_kernel_node_hotplug();
	if (!numa_meminfo_cover_memory(mi))
		return -EINVAL;

	for_each_node_mask(nid, node_possible_map) {
		u64 start = ~0ULL, end = 0;

		for (i = 0; i < mi->nr_blks; i++) {
			if (nid != mi->blk[i].nid)
				continue;
			start = min(mi->blk[i].start, start);
			end = max(mi->blk[i].end, end);
		}
		if (start >= end)
			continue;
		if (end && (end - start) < NODE_MIN_SIZE)
			continue;
		alloc_node_data(nid);
	}
	memblock_dump_all();
	return 0;
}

/* CPUs left without a node get the online nodes in turn. */
static void __init numa_init_array(void)
{
	int rr = first_node(node_online_map);

	for (unsigned int i = 0; i < nr_cpu_ids; i++) {
		if (early_cpu_to_node((int)i) != NUMA_NO_NODE)
			continue;
		numa_set_node((int)i, rr);
		rr = next_node_in(rr, node_online_map);
	}
}

static int __init numa_init(int (*init_func)(void))
{
	int i, ret;

	for (i = 0; i < MAX_LOCAL_APIC; i++)
		__apicid_to_node[i] = NUMA_NO_NODE;
	nodes_clear(numa_nodes_parsed);
	nodes_clear(node_possible_map);
	nodes_clear(node_online_map);
	nr_online_nodes = 0;
	memset(&numa_meminfo, 0, sizeof(numa_meminfo));
	WARN_ON(memblock_set_node(0, PHYS_ADDR_MAX, &memblock.memory, MAX_NUMNODES));
	WARN_ON(memblock_set_node(0, PHYS_ADDR_MAX, &memblock.reserved, MAX_NUMNODES));
	WARN_ON(memblock_clear_hotplug(0, PHYS_ADDR_MAX));
	numa_reset_distance();

	ret = init_func();
	if (ret < 0)
		return ret;
	/* A parser may have switched boot allocations to bottom-up. */
	memblock_set_bottom_up(false);

	ret = numa_cleanup_meminfo(&numa_meminfo);
	if (ret < 0)
		return ret;
	numa_emulation(&numa_meminfo, numa_distance_cnt);

	ret = numa_register_memblks(&numa_meminfo);
	if (ret < 0)
		return ret;

	for (unsigned int cpu = 0; cpu < nr_cpu_ids; cpu++) {
		int nid = early_cpu_to_node((int)cpu);

		if (nid == NUMA_NO_NODE)
			continue;
		if (!node_online(nid))
			numa_clear_node((int)cpu);
	}
	numa_init_array();
	return 0;
}

/* ---------------------------------------------------------------------
 * Sources
 * --------------------------------------------------------------------- */

/* One node 0 over all memory; cannot fail. */
extern "C" int __init dummy_numa_init(void)
{
	printk(KERN_INFO "%s\n", numa_off ? "NUMA turned off" : "No NUMA configuration found");
	printk(KERN_INFO "Faking a node at [mem %#018Lx-%#018Lx]\n", 0ULL,
	       (unsigned long long)PFN_PHYS(max_pfn) - 1);
	node_set(0, numa_nodes_parsed);
	numa_add_memblk(0, 0, PFN_PHYS(max_pfn));
	return 0;
}

/* Temporary: the static resource affinity table is read by the ACPI
 * table code, which is not there yet: no affinity information found. */
extern "C" int __init x86_acpi_numa_init(void)
{
	return -ENOENT;
}

/* AMD northbridge: function 0 and 1 device ids of the families whose
 * address map registers are decoded here. */
#define PCI_VENDOR_ID_AMD 0x1022u
#define NB_MAX_NODES 8

static int __init find_northbridge(void)
{
	static const u16 f0_ids[] = { 0x1100, 0x1200, 0x1300 };
	static const u16 f1_ids[] = { 0x1101, 0x1201, 0x1301 };

	for (u8 slot = 0; slot < 32; slot++) {
		u32 header = read_pci_config(0, slot, 0, 0x00);
		bool f0 = false, f1 = false;

		for (u16 id : f0_ids)
			f0 |= header == (PCI_VENDOR_ID_AMD | ((u32)id << 16));
		if (!f0)
			continue;
		header = read_pci_config(0, slot, 1, 0x00);
		for (u16 id : f1_ids)
			f1 |= header == (PCI_VENDOR_ID_AMD | ((u32)id << 16));
		if (f1)
			return slot;
	}
	return -ENOENT;
}

/* The DRAM base/limit register pairs of the northbridge: one node each. */
extern "C" int __init amd_numa_init(void)
{
	u64 start = 0;
	u64 end = PFN_PHYS(max_pfn);
	u64 prevbase = 0;
	int nb, numnodes, i;

	if (!early_pci_allowed())
		return -EINVAL;
	nb = find_northbridge();
	if (nb < 0)
		return nb;
	pr_info("Scanning NUMA topology in Northbridge %d\n", nb);

	numnodes = (int)((read_pci_config(0, (u8)nb, 0, 0x60) >> 4) & 0xf) + 1;
	if (numnodes == 1)
		return -ENOENT;
	pr_info("Number of physical nodes %d\n", numnodes);

	for (i = 0; i < NB_MAX_NODES; i++) {
		u64 base = read_pci_config(0, (u8)nb, 1, (u8)(0x40 + i * 8));
		u64 limit = read_pci_config(0, (u8)nb, 1, (u8)(0x44 + i * 8));
		int nodeid = (int)(limit & 7);

		if ((base & 3) == 0) {
			if (i < numnodes)
				pr_info("Skipping disabled node %d\n", i);
			continue;
		}
		if (nodeid >= numnodes) {
			pr_info("Ignoring excess node %d (%Lx:%Lx)\n", nodeid, (unsigned long long)base,
				(unsigned long long)limit);
			continue;
		}
		if (!limit) {
			pr_info("Skipping node entry %d (base %Lx)\n", i, (unsigned long long)base);
			continue;
		}
		if ((base >> 8) & 3 || (limit >> 8) & 3) {
			pr_err("Node %d using interleaving mode %Lx/%Lx\n", nodeid,
			       (unsigned long long)(base >> 8) & 3, (unsigned long long)(limit >> 8) & 3);
			return -EINVAL;
		}
		if (node_isset(nodeid, numa_nodes_parsed)) {
			pr_info("Node %d already present, skipping\n", nodeid);
			continue;
		}

		/* Address bits 24-39 of the last 16-MiB block, made exclusive. */
		limit >>= 16;
		limit++;
		limit <<= 24;
		if (limit > end)
			limit = end;
		if (limit <= base)
			continue;
		base >>= 16;
		base <<= 24;
		if (base < start)
			base = start;
		if (limit == base) {
			pr_err("Empty node %d\n", nodeid);
			continue;
		}
		if (limit < base) {
			pr_err("Node %d bogus settings %Lx-%Lx.\n", nodeid, (unsigned long long)base,
			       (unsigned long long)limit);
			continue;
		}
		if (prevbase > base) {
			pr_err("Node map not sorted %Lx,%Lx\n", (unsigned long long)prevbase,
			       (unsigned long long)base);
			return -EINVAL;
		}
		pr_info("Node %d MemBase %016Lx Limit %016Lx\n", nodeid, (unsigned long long)base,
			(unsigned long long)limit);
		prevbase = base;
		numa_add_memblk(nodeid, base, limit);
		node_set(nodeid, numa_nodes_parsed);
	}
	if (nodes_empty(numa_nodes_parsed))
		return -ENOENT;

	/* Every core of a node: the node number above the core-id bits,
	 * from the boot CPU's APIC id on.  The early SMP configuration
	 * (MP tables) is read by its own code once that exists. */
	unsigned int bits = boot_cpu_data.x86_coreid_bits;
	unsigned int cores = 1U << bits;
	unsigned int apicid_base = 0;

	if (boot_cpu_data.initial_apicid > 0) {
		apicid_base = boot_cpu_data.initial_apicid;
		pr_info("BSP APIC ID: %02x\n", apicid_base);
	}
	for_each_node_mask(i, numa_nodes_parsed)
		for (unsigned int j = apicid_base; j < cores + apicid_base; j++) {
			unsigned int apicid = ((unsigned int)i << bits) + j;

			if (apicid < MAX_LOCAL_APIC)
				__apicid_to_node[apicid] = (s16)i;
		}
	return 0;
}

static void __init x86_numa_init(void)
{
	if (!numa_off) {
		if (!numa_init(x86_acpi_numa_init))
			return;
		if (!numa_init(amd_numa_init))
			return;
	}
	numa_init(dummy_numa_init);
}

extern "C" void __init initmem_init(void)
{
	x86_numa_init();
}

/* A node with CPUs but no memory still gets a descriptor and empty zones. */
static void __init init_memory_less_node(int nid)
{
	unsigned long zones_size[MAX_NR_ZONES] = {};
	unsigned long zholes_size[MAX_NR_ZONES] = {};

	alloc_node_data(nid);
	if (!node_online(nid))
		return;
	free_area_init_node(nid, zones_size, 0, zholes_size);
}

extern "C" void __init init_cpu_to_node(void)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu) {
		int node = numa_cpu_node((int)cpu);

		if (node == NUMA_NO_NODE)
			continue;
		if (!node_online(node))
			init_memory_less_node(node);
		numa_set_node((int)cpu, node);
	}
}

/* The node of the last block holding the address, else of block 0. */
extern "C" int memory_add_physaddr_to_nid(u64 start)
{
	struct numa_meminfo *mi = &numa_meminfo;
	int nid = mi->blk[0].nid;

	for (int i = 0; i < mi->nr_blks; i++)
		if (mi->blk[i].start <= start && mi->blk[i].end > start)
			nid = mi->blk[i].nid;
	return nid;
}
