/* Declarations shared by the NUMA set-up and its emulation. */
#ifndef _X86_MM_NUMA_INTERNAL_H
#define _X86_MM_NUMA_INTERNAL_H

#include <asm/apic.h>
#include <tarel/nodemask.h>
#include <tarel/types.h>

#define NR_NODE_MEMBLKS (MAX_NUMNODES * 2)

/* One physical range of a node; end is exclusive. */
struct numa_memblk {
	u64 start;
	u64 end;
	int nid;
};

struct numa_meminfo {
	int nr_blks;
	struct numa_memblk blk[NR_NODE_MEMBLKS];
};

extern "C" {
extern s16 *const __apicid_to_node;
extern nodemask_t numa_nodes_parsed;
extern struct numa_meminfo numa_meminfo;
extern int numa_off;
extern u8 *numa_distance;
extern int numa_distance_cnt;

int numa_add_memblk(int nid, u64 start, u64 end);
void numa_remove_memblk_from(int idx, struct numa_meminfo *mi);
int numa_cleanup_meminfo(struct numa_meminfo *mi);
void numa_nodemask_from_meminfo(nodemask_t *nodemask, const struct numa_meminfo *mi);
void numa_reset_distance(void);
void numa_set_distance(int from, int to, int distance);
void alloc_node_data(int nid);
int numa_cpu_node(int cpu);
int dummy_numa_init(void);
int memory_add_physaddr_to_nid(u64 start);

/* Emulation ("numa=fake="). */
int numa_emu_cmdline(char *str);
void numa_emulation(struct numa_meminfo *numa_meminfo, int numa_dist_cnt);
void numa_add_cpu(int cpu);
void numa_remove_cpu(int cpu);
extern int emu_nid_to_phys[MAX_NUMNODES];
}

#endif
