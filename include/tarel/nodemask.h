/* Sets of memory nodes: one bitmap of MAX_NUMNODES (64) bits.
 *
 * The operations take the mask itself (an lvalue), as in
 * node_set(nid, mask); the references keep them type-checked. */
#ifndef _TAREL_NODEMASK_H
#define _TAREL_NODEMASK_H

#include <tarel/bitmap.h>
#include <tarel/bitops.h>
#include <tarel/types.h>

#define NODES_SHIFT 6
#define MAX_NUMNODES (1 << NODES_SHIFT)

/* "No node": no preference, or a node that is not known. */
#define NUMA_NO_NODE (-1)

typedef struct {
	DECLARE_BITMAP(bits, MAX_NUMNODES);
} nodemask_t;

extern "C" {
/* The next node after node in the mask, wrapping to the lowest;
 * MAX_NUMNODES if the mask is empty. */
int __next_node_in(int node, const nodemask_t *srcp);
/* A random node of the mask, NUMA_NO_NODE if it is empty. */
int node_random(const nodemask_t *maskp);
}

static inline void node_set(int node, nodemask_t &dst)
{
	set_bit(node, dst.bits);
}

static inline void node_clear(int node, nodemask_t &dst)
{
	clear_bit(node, dst.bits);
}

static inline bool node_isset(int node, const nodemask_t &src)
{
	return test_bit(node, src.bits);
}

static inline void nodes_clear(nodemask_t &dst)
{
	bitmap_zero(dst.bits, MAX_NUMNODES);
}

static inline void nodes_setall(nodemask_t &dst)
{
	bitmap_fill(dst.bits, MAX_NUMNODES);
}

static inline bool nodes_empty(const nodemask_t &src)
{
	return bitmap_empty(src.bits, MAX_NUMNODES);
}

static inline int nodes_weight(const nodemask_t &src)
{
	return bitmap_weight(src.bits, MAX_NUMNODES);
}

static inline int first_node(const nodemask_t &src)
{
	return (int)find_first_bit(src.bits, MAX_NUMNODES);
}

static inline int next_node(int n, const nodemask_t &src)
{
	return (int)find_next_bit(src.bits, MAX_NUMNODES, n + 1);
}

static inline int next_node_in(int n, const nodemask_t &src)
{
	return __next_node_in(n, &src);
}

#define for_each_node_mask(node, mask)                                           \
	for ((node) = first_node(mask); (node) < MAX_NUMNODES;                   \
	     (node) = next_node((node), (mask)))


/* What is known of each node: one mask per state. */
enum node_states {
	N_POSSIBLE,      /* the node could come online */
	N_ONLINE,        /* the node is online */
	N_NORMAL_MEMORY, /* the node has memory the kernel can use */
	N_HIGH_MEMORY = N_NORMAL_MEMORY,
	N_MEMORY,        /* the node has memory of any kind */
	N_CPU,           /* the node has processors */
	NR_NODE_STATES
};

extern "C" {
extern nodemask_t node_states[NR_NODE_STATES];
/* Highest possible node number plus one. */
extern unsigned int nr_node_ids;
/* Number of online nodes. */
extern unsigned int nr_online_nodes;
}

static inline bool node_state(int node, enum node_states state)
{
	return node_isset(node, node_states[state]);
}

static inline void node_set_state(int node, enum node_states state)
{
	node_set(node, node_states[state]);
}

static inline void node_clear_state(int node, enum node_states state)
{
	node_clear(node, node_states[state]);
}

static inline int num_node_state(enum node_states state)
{
	return nodes_weight(node_states[state]);
}

#define for_each_node_state(node, state) for_each_node_mask((node), node_states[state])
#define for_each_node(node) for_each_node_state(node, N_POSSIBLE)
#define for_each_online_node(node) for_each_node_state(node, N_ONLINE)

#define node_online_map node_states[N_ONLINE]
#define node_possible_map node_states[N_POSSIBLE]
#define first_online_node first_node(node_states[N_ONLINE])
#define first_memory_node first_node(node_states[N_MEMORY])
#define node_online(node) node_state((node), N_ONLINE)
#define node_possible(node) node_state((node), N_POSSIBLE)
#define num_online_nodes() num_node_state(N_ONLINE)
#define num_possible_nodes() num_node_state(N_POSSIBLE)

static inline void node_set_online(int nid)
{
	node_set_state(nid, N_ONLINE);
	nr_online_nodes = num_node_state(N_ONLINE);
}

static inline void node_set_offline(int nid)
{
	node_clear_state(nid, N_ONLINE);
	nr_online_nodes = num_node_state(N_ONLINE);
}

static inline void nodes_or(nodemask_t &dst, const nodemask_t &a, const nodemask_t &b)
{
	__bitmap_or(dst.bits, a.bits, b.bits, MAX_NUMNODES);
}

static inline int last_node(const nodemask_t &src)
{
	int n, last = MAX_NUMNODES;

	for_each_node_mask(n, src)
		last = n;
	return last;
}

#endif
