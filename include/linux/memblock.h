/* The start-up memory allocator. */
#ifndef _LINUX_MEMBLOCK_H
#define _LINUX_MEMBLOCK_H

#include <linux/types.h>

#ifndef SMP_CACHE_BYTES
#define SMP_CACHE_BYTES 64
#endif
#ifndef NUMA_NO_NODE
#define NUMA_NO_NODE (-1)
#endif

extern "C" {
/* Zeroed start-up memory between min_addr and max_addr (0: no limit), on
 * node nid; stops the system when there is none. */
void *memblock_virt_alloc_try_nid(phys_addr_t size, phys_addr_t align, phys_addr_t min_addr,
				  phys_addr_t max_addr, int nid);
/* The same, but returns NULL when there is none. */
void *memblock_virt_alloc_try_nid_nopanic(phys_addr_t size, phys_addr_t align, phys_addr_t min_addr,
					  phys_addr_t max_addr, int nid);
/* Allocates zeroed start-up memory; panics when there is none. */
void *memblock_virt_alloc(phys_addr_t size, phys_addr_t align);
/* The same, but returns NULL when there is none. */
void *memblock_virt_alloc_nopanic(phys_addr_t size, phys_addr_t align);
}

#endif
