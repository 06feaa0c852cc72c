/* The start-up memory allocator. */
#ifndef _LINUX_MEMBLOCK_H
#define _LINUX_MEMBLOCK_H

#include <linux/types.h>

extern "C" {
/* Allocates zeroed start-up memory; panics when there is none. */
void *memblock_virt_alloc(phys_addr_t size, phys_addr_t align);
/* The same, but returns NULL when there is none. */
void *memblock_virt_alloc_nopanic(phys_addr_t size, phys_addr_t align);
}

#endif
