/* NUMA memory policies.
 *
 * Temporary: only the default policy exists (allocate on the current
 * CPU's node, falling back along its zone list); the policy code comes
 * with the address-space work and replaces alloc_pages_current's body. */

#include <asm/topology.h>
#include <tarel/errno.h>
#include <tarel/gfp.h>
#include <tarel/start_kernel.h>

extern "C" struct page *alloc_pages_current(gfp_t gfp, unsigned int order)
{
	return __alloc_pages_nodemask(gfp, order, numa_node_id(), NULL);
}

/* Temporary: Memory policies come with the address-space code. */
extern "C" void numa_policy_init(void)
{
}

/* Temporary: Memory policies come with the address-space code. */
extern "C" void numa_default_policy(void)
{
}
