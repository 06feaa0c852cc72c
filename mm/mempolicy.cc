/* NUMA memory policies. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Memory policies come with the address-space code. */
extern "C" void numa_policy_init(void)
{
}

/* Temporary: Memory policies come with the address-space code. */
extern "C" void numa_default_policy(void)
{
}
