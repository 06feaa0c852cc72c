/* Sets of memory nodes: one bitmap of MAX_NUMNODES (64) bits.
 *
 * The operations take the mask itself (an lvalue), as in
 * node_set(nid, mask); the references keep them type-checked. */
#ifndef _LINUX_NODEMASK_H
#define _LINUX_NODEMASK_H

#include <linux/bitmap.h>
#include <linux/bitops.h>
#include <linux/types.h>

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

#endif
