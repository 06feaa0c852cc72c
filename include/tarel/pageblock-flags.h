/* Per-pageblock state: 4 bits for every pageblock of 512 pages, kept in the
 * bitmap of the memory section that holds the pageblock. */
#ifndef _TAREL_PAGEBLOCK_FLAGS_H
#define _TAREL_PAGEBLOCK_FLAGS_H

#include <tarel/types.h>

enum pageblock_bits {
	PB_migrate,
	PB_migrate_end = PB_migrate + 3 - 1, /* three bits of migrate type */
	PB_migrate_skip,                     /* compaction's skip hint */
	NR_PAGEBLOCK_BITS
};
static_assert(NR_PAGEBLOCK_BITS == 4);

#define MIGRATETYPE_MASK ((1UL << (PB_migrate_end + 1)) - 1)

struct page;

extern "C" {
unsigned long get_pfnblock_flags_mask(struct page *page, unsigned long pfn,
				      unsigned long end_bitidx, unsigned long mask);
void set_pfnblock_flags_mask(struct page *page, unsigned long flags, unsigned long pfn,
			     unsigned long end_bitidx, unsigned long mask);
void set_pageblock_order(void);
}

#define get_pageblock_skip(page)                                                 \
	get_pfnblock_flags_mask((page), page_to_pfn(page), PB_migrate_skip, 1)
#define set_pageblock_skip(page)                                                 \
	set_pfnblock_flags_mask((page), 1, page_to_pfn(page), PB_migrate_skip, 1)
#define clear_pageblock_skip(page)                                               \
	set_pfnblock_flags_mask((page), 0, page_to_pfn(page), PB_migrate_skip, 1)

#endif
