/* NUMA emulation ("numa=fake="): the real node layout is replaced by
 * emulated nodes carved out of the real ones, each a multiple of 32 MiB.
 * Three forms of the description, tried in this order:
 *   "<N>U"          N emulated nodes per real node (uniform split);
 *   "<size>[MG]"    nodes of at least that size, interleaved over the real
 *                   nodes;
 *   "<N>"           N nodes interleaved over the real nodes;
 * optionally followed by ":" and a comma-separated distance list.
 * Any failure keeps the real layout (with the identity node mapping). */

#include <asm/page.h>
#include <asm/percpu_early.h>
#include <asm/pgtable.h>
#include <asm/topology.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/memblock.h>
#include <tarel/mm.h>
#include <tarel/nodemask.h>
#include <tarel/printk.h>
#include <tarel/string.h>

#include "numa_internal.h"

/* Every emulated node is a multiple of this. */
#define FAKE_NODE_MIN_SIZE (32ULL << 20)
#define FAKE_NODE_MIN_HASH_MASK (~(FAKE_NODE_MIN_SIZE - 1ULL))
/* The end of 32-bit DMA memory (4 GiB). */
#define DMA32_END (1ULL << 32)

extern "C" {
/* The real node of each emulated node; the identity without emulation. */
int emu_nid_to_phys[MAX_NUMNODES];
}

static char *emu_cmdline __initdata;

extern "C" int __init numa_emu_cmdline(char *str)
{
	emu_cmdline = str;
	return 0;
}

static int __init emu_find_memblk_by_nid(int nid, const struct numa_meminfo *mi)
{
	for (int i = 0; i < mi->nr_blks; i++)
		if (mi->blk[i].nid == nid)
			return i;
	return -ENOENT;
}

/* Bytes of [start, end) not backed by memory (whole pages). */
static u64 __init mem_hole_size(u64 start, u64 end)
{
	unsigned long start_pfn = PFN_UP(start);
	unsigned long end_pfn = PFN_DOWN(end);

	if (start_pfn < end_pfn)
		return PFN_PHYS(absent_pages_in_range(start_pfn, end_pfn));
	return 0;
}

/* The next emulated block: the first size bytes of real block phys_blk. */
static int __init emu_setup_memblk(struct numa_meminfo *ei, struct numa_meminfo *pi, int nid,
				   int phys_blk, u64 size)
{
	struct numa_memblk *eb = &ei->blk[ei->nr_blks];
	struct numa_memblk *pb = &pi->blk[phys_blk];

	if (ei->nr_blks >= NR_NODE_MEMBLKS) {
		pr_err("NUMA: Too many emulated memblks, failing emulation\n");
		return -EINVAL;
	}
	ei->nr_blks++;
	eb->start = pb->start;
	eb->end = pb->start + size;
	eb->nid = nid;
	if (emu_nid_to_phys[nid] == NUMA_NO_NODE)
		emu_nid_to_phys[nid] = pb->nid;

	pb->start += size;
	if (pb->start >= pb->end) {
		WARN_ON_ONCE(pb->start > pb->end);
		numa_remove_memblk_from(phys_blk, pi);
	}
	printk(KERN_INFO "Faking node %d at [mem %#018Lx-%#018Lx] (%LuMB)\n", nid,
	       (unsigned long long)eb->start, (unsigned long long)eb->end - 1,
	       (unsigned long long)(eb->end - eb->start) >> 20);
	return 0;
}

/* nr_nodes nodes of equal memory, interleaved over the real nodes. */
static int __init split_nodes_interleave(struct numa_meminfo *ei, struct numa_meminfo *pi,
					 u64 addr, u64 max_addr, int nr_nodes)
{
	nodemask_t physnode_mask = numa_nodes_parsed;
	u64 size;
	int big;
	int nid = 0;
	int i, ret;

	if (nr_nodes <= 0)
		return -1;
	if (nr_nodes > MAX_NUMNODES) {
		pr_info("numa=fake=%d too large, reducing to %d\n", nr_nodes, MAX_NUMNODES);
		nr_nodes = MAX_NUMNODES;
	}

	/* The target size in whole pages; what is left below the 32-MiB
	 * granule, over all nodes, makes some nodes one granule bigger. */
	size = max_addr - addr - mem_hole_size(addr, max_addr);
	size = PFN_PHYS((unsigned long)(size >> PAGE_SHIFT) / (unsigned long)nr_nodes);
	big = (int)(((size & ~FAKE_NODE_MIN_HASH_MASK) * (u64)nr_nodes) / FAKE_NODE_MIN_SIZE);
	size &= FAKE_NODE_MIN_HASH_MASK;
	if (!size) {
		pr_err("Not enough memory for each node.  NUMA emulation disabled.\n");
		return -1;
	}

	while (nodes_weight(physnode_mask)) {
		for_each_node_mask(i, physnode_mask) {
			int phys_blk = emu_find_memblk_by_nid(i, pi);

			if (phys_blk < 0) {
				node_clear(i, physnode_mask);
				continue;
			}
			u64 start = pi->blk[phys_blk].start;
			u64 limit = pi->blk[phys_blk].end;
			u64 end = start + size;

			if (nid < big)
				end += FAKE_NODE_MIN_SIZE;
			/* Grow until the node has its share of real memory. */
			while (end - start - mem_hole_size(start, end) < size) {
				end += FAKE_NODE_MIN_SIZE;
				if (end > limit) {
					end = limit;
					break;
				}
			}
			/* Less than a granule of memory left below 4 GiB: the
			 * node extends to 4 GiB. */
			if (end < DMA32_END &&
			    DMA32_END - end - mem_hole_size(end, DMA32_END) < FAKE_NODE_MIN_SIZE)
				end = DMA32_END;
			/* Too little left for another node: take the rest. */
			if (limit - end - mem_hole_size(end, limit) < size)
				end = limit;

			ret = emu_setup_memblk(ei, pi, nid++ % nr_nodes, phys_blk, min(end, limit) - start);
			if (ret < 0)
				return ret;
		}
	}
	return 0;
}

static u64 __init find_end_of_node(u64 start, u64 max_addr, u64 size)
{
	u64 end = start + size;

	while (end - start - mem_hole_size(start, end) < size) {
		end += FAKE_NODE_MIN_SIZE;
		if (end > max_addr) {
			end = max_addr;
			break;
		}
	}
	return end;
}

static u64 __init uniform_size(u64 max_addr, u64 base, u64 hole, int nr_nodes)
{
	unsigned long max_pfn_ = PHYS_PFN(max_addr);
	unsigned long base_pfn = PHYS_PFN(base);
	unsigned long hole_pfns = PHYS_PFN(hole);

	return PFN_PHYS((max_pfn_ - base_pfn - hole_pfns) / (unsigned long)nr_nodes);
}

/* Nodes of at least size bytes (size-based: over all real nodes), or
 * nr_nodes nodes of one real block (uniform).  Returns the next emulated
 * node number, or a negative number. */
static int __init split_nodes_size_interleave_uniform(struct numa_meminfo *ei, struct numa_meminfo *pi,
						      u64 addr, u64 max_addr, u64 size, int nr_nodes,
						      struct numa_memblk *pblk, int nid)
{
	nodemask_t physnode_mask = numa_nodes_parsed;
	int i, ret, uniform = 0;
	u64 min_size;

	if ((!size && !nr_nodes) || (nr_nodes && !pblk))
		return -1;

	if (!nr_nodes) {
		nr_nodes = MAX_NUMNODES;
	} else {
		nodes_clear(physnode_mask);
		node_set(pblk->nid, physnode_mask);
		uniform = 1;
	}

	if (uniform) {
		min_size = uniform_size(max_addr, addr, 0, nr_nodes);
		size = min_size;
	} else {
		min_size = uniform_size(max_addr, addr, mem_hole_size(addr, max_addr), nr_nodes);
	}
	min_size = ALIGN(max(min_size, FAKE_NODE_MIN_SIZE), FAKE_NODE_MIN_SIZE);
	if (size < min_size) {
		pr_err("Fake node size %LuMB too small, increasing to %LuMB\n",
		       (unsigned long long)size >> 20, (unsigned long long)min_size >> 20);
		size = min_size;
	}
	size = ALIGN_DOWN(size, FAKE_NODE_MIN_SIZE);

	while (nodes_weight(physnode_mask)) {
		for_each_node_mask(i, physnode_mask) {
			int phys_blk = emu_find_memblk_by_nid(i, pi);

			if (phys_blk < 0) {
				node_clear(i, physnode_mask);
				continue;
			}
			u64 start = pi->blk[phys_blk].start;
			u64 limit = pi->blk[phys_blk].end;
			u64 end = uniform ? start + size : find_end_of_node(start, limit, size);

			if (end < DMA32_END &&
			    DMA32_END - end - mem_hole_size(end, DMA32_END) < FAKE_NODE_MIN_SIZE)
				end = DMA32_END;
			if (!uniform && limit - end - mem_hole_size(end, limit) < size)
				end = limit;

			ret = emu_setup_memblk(ei, pi, nid++ % MAX_NUMNODES, phys_blk,
					       min(end, limit) - start);
			if (ret < 0)
				return ret;
		}
	}
	return nid;
}

/* The highest emulated node in use; the default real node is the real
 * node of the lowest one. */
static int __init setup_emu2phys_nid(int *dfl_phys_nid)
{
	int max_emu_nid = 0;

	*dfl_phys_nid = NUMA_NO_NODE;
	for (int i = 0; i < MAX_NUMNODES; i++) {
		if (emu_nid_to_phys[i] != NUMA_NO_NODE) {
			max_emu_nid = i;
			if (*dfl_phys_nid == NUMA_NO_NODE)
				*dfl_phys_nid = emu_nid_to_phys[i];
		}
	}
	return max_emu_nid;
}

extern "C" void __init numa_emulation(struct numa_meminfo *numa_meminfo, int numa_dist_cnt)
{
	static struct numa_meminfo ei __initdata;
	static struct numa_meminfo pi __initdata;
	const u64 max_addr = PFN_PHYS(max_pfn);
	u8 *phys_dist = NULL;
	size_t phys_size = (size_t)numa_dist_cnt * numa_dist_cnt;
	int max_emu_nid, dfl_phys_nid;
	int i, j, ret;

	if (!emu_cmdline)
		goto no_emu;

	memset(&ei, 0, sizeof(ei));
	pi = *numa_meminfo;
	for (i = 0; i < MAX_NUMNODES; i++)
		emu_nid_to_phys[i] = NUMA_NO_NODE;

	if (strchr(emu_cmdline, 'U')) {
		nodemask_t physnode_mask = numa_nodes_parsed;
		long n = (long)simple_strtoul(emu_cmdline, &emu_cmdline, 0);
		int nid = 0;

		ret = -1;
		for_each_node_mask(i, physnode_mask) {
			/* Each split consumes blocks from the front: the next
			 * real node's first block is always block 0. */
			ret = split_nodes_size_interleave_uniform(&ei, &pi, pi.blk[0].start, pi.blk[0].end, 0,
								  (int)n, &pi.blk[0], nid);
			if (ret < 0)
				break;
			if (ret < n) {
				pr_info("%s: phys: %d only got %d of %ld nodes, failing\n", "numa_emulation", i,
					ret, n);
				ret = -1;
				break;
			}
			nid = ret;
		}
	} else if (strchr(emu_cmdline, 'M') || strchr(emu_cmdline, 'G')) {
		u64 size = memparse(emu_cmdline, &emu_cmdline);

		ret = split_nodes_size_interleave_uniform(&ei, &pi, 0, max_addr, size, 0, NULL, 0);
	} else {
		unsigned long n = simple_strtoul(emu_cmdline, &emu_cmdline, 0);

		ret = split_nodes_interleave(&ei, &pi, 0, max_addr, (int)min(n, 65536UL));
	}
	if (*emu_cmdline == ':')
		emu_cmdline++;
	if (ret < 0)
		goto no_emu;

	if (numa_cleanup_meminfo(&ei) < 0) {
		pr_warn("NUMA: Warning: constructed meminfo invalid, disabling emulation\n");
		goto no_emu;
	}

	/* Keep the real distances while the table is rebuilt. */
	if (numa_dist_cnt) {
		phys_addr_t phys = memblock_find_in_range(0, PFN_PHYS(max_pfn_mapped), phys_size, PAGE_SIZE);

		if (!phys) {
			pr_warn("NUMA: Warning: can't allocate copy of distance table, disabling emulation\n");
			goto no_emu;
		}
		memblock_reserve(phys, phys_size);
		phys_dist = (u8 *)__va(phys);
		for (i = 0; i < numa_dist_cnt; i++)
			for (j = 0; j < numa_dist_cnt; j++)
				phys_dist[i * numa_dist_cnt + j] = (u8)node_distance(i, j);
	}

	max_emu_nid = setup_emu2phys_nid(&dfl_phys_nid);

	*numa_meminfo = ei;
	nodes_clear(numa_nodes_parsed);
	for (i = 0; i < NR_NODE_MEMBLKS; i++)
		if (ei.blk[i].start != ei.blk[i].end && ei.blk[i].nid != NUMA_NO_NODE)
			node_set(ei.blk[i].nid, numa_nodes_parsed);

	/* CPUs go to the lowest emulated node of their real node. */
	for (i = 0; i < MAX_LOCAL_APIC; i++) {
		if (__apicid_to_node[i] == NUMA_NO_NODE)
			continue;
		for (j = 0; j < MAX_NUMNODES; j++)
			if (__apicid_to_node[i] == emu_nid_to_phys[j])
				break;
		__apicid_to_node[i] = (s16)(j < MAX_NUMNODES ? j : 0);
	}

	for (i = 0; i < MAX_NUMNODES; i++)
		if (emu_nid_to_phys[i] == NUMA_NO_NODE)
			emu_nid_to_phys[i] = dfl_phys_nid;

	numa_reset_distance();
	for (i = 0; i < max_emu_nid + 1; i++) {
		for (j = 0; j < max_emu_nid + 1; j++) {
			int physi = emu_nid_to_phys[i];
			int physj = emu_nid_to_phys[j];
			int dist;

			/* A listed value counts only when a comma follows it. */
			if (get_option(&emu_cmdline, &dist) == 2)
				;
			else if (physi >= numa_dist_cnt || physj >= numa_dist_cnt)
				dist = physi == physj ? LOCAL_DISTANCE : REMOTE_DISTANCE;
			else
				dist = phys_dist[physi * numa_dist_cnt + physj];
			numa_set_distance(i, j, dist);
		}
	}

	if (phys_dist)
		memblock_free(__pa(phys_dist), phys_size);
	return;

no_emu:
	for (i = 0; i < MAX_NUMNODES; i++)
		emu_nid_to_phys[i] = i;
}

/* A CPU joins the masks of every online node on its real node. */
extern "C" void numa_add_cpu(int cpu)
{
	int nid = early_cpu_to_node(cpu);

	BUG_ON(nid == NUMA_NO_NODE || !node_online(nid));
	int physnid = emu_nid_to_phys[nid];
	for_each_online_node(nid)
		if (emu_nid_to_phys[nid] == physnid)
			cpumask_set_cpu((unsigned int)cpu, &node_to_cpumask_map[nid]);
}

extern "C" void numa_remove_cpu(int cpu)
{
	int i;

	for_each_online_node(i)
		cpumask_clear_cpu((unsigned int)cpu, &node_to_cpumask_map[i]);
}
