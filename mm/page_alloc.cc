/* The page allocator. */

#include <linux/errno.h>
#include <linux/gfp.h>
#include <linux/start_kernel.h>

/* Temporary: Zone lists come with the page allocator. */
extern "C" void build_all_zonelists(void *pgdat)
{
}

/* Temporary: The page allocator's hot-plug callbacks come with it. */
extern "C" void page_alloc_init(void)
{
}

/* Temporary: Per-CPU page lists come with the page allocator. */
extern "C" void setup_per_cpu_pageset(void)
{
}

/* Temporary: Deferred page initialisation comes with the page allocator. */
extern "C" void page_alloc_init_late(void)
{
}

/* Allocation flags allowed so far: I/O and file-system flags are masked
 * during early start-up. */
extern "C" gfp_t gfp_allowed_mask = __GFP_BITS_MASK & ~(__GFP_IO | __GFP_FS);
