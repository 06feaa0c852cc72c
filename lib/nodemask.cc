/* Out-of-line node-mask operations. */
#include <tarel/bitmap.h>
#include <tarel/export.h>
#include <tarel/nodemask.h>
#include <tarel/random.h>

extern "C" int __next_node_in(int node, const nodemask_t *srcp)
{
	int ret = next_node(node, *srcp);

	if (ret == MAX_NUMNODES)
		ret = first_node(*srcp);
	return ret;
}
EXPORT_SYMBOL(__next_node_in);

extern "C" int node_random(const nodemask_t *maskp)
{
	int w, bit = NUMA_NO_NODE;

	w = nodes_weight(*maskp);
	if (w)
		bit = bitmap_ord_to_pos(maskp->bits, get_random_u32() % w, MAX_NUMNODES);
	return bit;
}
