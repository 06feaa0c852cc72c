/* Controls of the host page-allocator stand-in (support/fake_pages.cc). */
#ifndef TAREL_FAKE_PAGES_H
#define TAREL_FAKE_PAGES_H

#include <tarel/gfp.h>
#include <tarel/mmzone.h>

/* 64 MiB of fake memory, in blocks of up to 4 MiB. */
#define FAKE_PAGES 16384UL
#define FAKE_MAX_ORDER 10

extern "C" {
/* Block allocations that still succeed before every later one fails; -1
 * (the default) never fails. */
extern long fake_pages_fail_after;
/* Pages handed out and not yet freed. */
extern long fake_pages_allocated;
/* Frees of blocks in a state the real allocator would refuse. */
extern long fake_pages_bad_frees;
/* What mod_node_page_state accumulated, per item. */
extern long fake_pages_node_stat[NR_VM_NODE_STAT_ITEMS];
/* Order and flags of the latest block request. */
extern unsigned int fake_pages_last_order;
extern gfp_t fake_pages_last_gfp;
}

/* Page frame number of an address inside the fake memory. */
unsigned long fake_pages_pfn(const void *addr);

#endif
