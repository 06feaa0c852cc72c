/* Page flags and page types.
 *
 * The flags are bits 0-22 of page.flags; their numbers and printed names
 * are fixed (they are shown by "%pGp" and in bad-page reports).  A page
 * type lives in page_type and is set by CLEARING its bit in a word whose
 * top nibble is 0xf, so that a mapped page (a small _mapcount) can never
 * look typed. */
#ifndef _TAREL_PAGE_FLAGS_H
#define _TAREL_PAGE_FLAGS_H

#include <asm/bitops.h>
#include <tarel/compiler.h>
#include <tarel/mm_types.h>

enum pageflags {
	PG_locked = 0,
	PG_error = 1,
	PG_referenced = 2,
	PG_uptodate = 3,
	PG_dirty = 4,
	PG_lru = 5,
	PG_active = 6,
	PG_waiters = 7,
	PG_slab = 8,
	PG_owner_priv_1 = 9,
	PG_arch_1 = 10,
	PG_reserved = 11,
	PG_private = 12,
	PG_private_2 = 13,
	PG_writeback = 14,
	PG_head = 15,
	PG_mappedtodisk = 16,
	PG_reclaim = 17,
	PG_swapbacked = 18,
	PG_unevictable = 19,
	PG_mlocked = 20,
	PG_uncached = 21,
	PG_hwpoison = 22,
	__NR_PAGEFLAGS = 23,

	PG_checked = PG_owner_priv_1,
	PG_swapcache = PG_owner_priv_1,
	PG_pinned = PG_owner_priv_1,
	PG_foreign = PG_owner_priv_1,
	PG_savepinned = PG_dirty,
	PG_fscache = PG_private_2,
	PG_double_map = PG_private_2,
	PG_slob_free = PG_private,
	PG_isolated = PG_reclaim,
};

/* None of these may be set on a page being freed. */
#define PAGE_FLAGS_CHECK_AT_FREE                                                 \
	(1UL << PG_lru | 1UL << PG_locked | 1UL << PG_private | 1UL << PG_private_2 | \
	 1UL << PG_writeback | 1UL << PG_reserved | 1UL << PG_slab | 1UL << PG_active | \
	 1UL << PG_unevictable | 1UL << PG_mlocked)
/* Freeing clears these; a page handed out must have none of them. */
#define PAGE_FLAGS_CHECK_AT_PREP ((1UL << __NR_PAGEFLAGS) - 1 - (1UL << PG_hwpoison))

static_assert(PAGE_FLAGS_CHECK_AT_FREE == 0x187961);
static_assert(PAGE_FLAGS_CHECK_AT_PREP == 0x3fffff);

/* Per-flag accessors: PageX tests, SetPageX/ClearPageX change the bit
 * atomically, __SetPageX/__ClearPageX without atomicity (for pages nobody
 * else can see yet). */
#define TAREL_PAGEFLAG(uname, lname)                                             \
	static inline bool Page##uname(const struct page *page)                  \
	{                                                                        \
		return test_bit(PG_##lname, &page->flags);                       \
	}                                                                        \
	static inline void SetPage##uname(struct page *page)                     \
	{                                                                        \
		set_bit(PG_##lname, &page->flags);                               \
	}                                                                        \
	static inline void ClearPage##uname(struct page *page)                   \
	{                                                                        \
		clear_bit(PG_##lname, &page->flags);                             \
	}                                                                        \
	static inline void __SetPage##uname(struct page *page)                   \
	{                                                                        \
		__set_bit(PG_##lname, &page->flags);                             \
	}                                                                        \
	static inline void __ClearPage##uname(struct page *page)                 \
	{                                                                        \
		__clear_bit(PG_##lname, &page->flags);                           \
	}                                                                        \
	static inline bool TestSetPage##uname(struct page *page)                 \
	{                                                                        \
		return test_and_set_bit(PG_##lname, &page->flags);               \
	}                                                                        \
	static inline bool TestClearPage##uname(struct page *page)               \
	{                                                                        \
		return test_and_clear_bit(PG_##lname, &page->flags);             \
	}

TAREL_PAGEFLAG(Locked, locked)
TAREL_PAGEFLAG(Error, error)
TAREL_PAGEFLAG(Referenced, referenced)
TAREL_PAGEFLAG(Uptodate, uptodate)
TAREL_PAGEFLAG(Dirty, dirty)
TAREL_PAGEFLAG(LRU, lru)
TAREL_PAGEFLAG(Active, active)
TAREL_PAGEFLAG(Waiters, waiters)
TAREL_PAGEFLAG(Slab, slab)
TAREL_PAGEFLAG(Checked, checked)
TAREL_PAGEFLAG(Pinned, pinned)
TAREL_PAGEFLAG(SwapCache, swapcache)
TAREL_PAGEFLAG(Reserved, reserved)
TAREL_PAGEFLAG(Private, private)
TAREL_PAGEFLAG(Private2, private_2)
TAREL_PAGEFLAG(Writeback, writeback)
TAREL_PAGEFLAG(Head, head)
TAREL_PAGEFLAG(MappedToDisk, mappedtodisk)
TAREL_PAGEFLAG(Reclaim, reclaim)
TAREL_PAGEFLAG(SwapBacked, swapbacked)
TAREL_PAGEFLAG(Unevictable, unevictable)
TAREL_PAGEFLAG(Mlocked, mlocked)
TAREL_PAGEFLAG(Uncached, uncached)
TAREL_PAGEFLAG(HWPoison, hwpoison)
TAREL_PAGEFLAG(Isolated, isolated)

#undef TAREL_PAGEFLAG

/* Compound pages: a tail page's compound_head holds the head's address
 * with bit 0 set. */
static inline bool PageTail(const struct page *page)
{
	return READ_ONCE(page->compound_head) & 1;
}

static inline bool PageCompound(const struct page *page)
{
	return PageHead(page) || PageTail(page);
}

static inline struct page *compound_head(struct page *page)
{
	unsigned long head = READ_ONCE(page->compound_head);

	if (unlikely(head & 1))
		return (struct page *)(head - 1);
	return page;
}

static inline void set_compound_head(struct page *page, struct page *head)
{
	WRITE_ONCE(page->compound_head, (unsigned long)head + 1);
}

static inline void clear_compound_head(struct page *page)
{
	WRITE_ONCE(page->compound_head, 0UL);
}

/* A movable-mapping page: the low two bits of mapping are 2. */
#define PAGE_MAPPING_ANON 0x1UL
#define PAGE_MAPPING_MOVABLE 0x2UL
#define PAGE_MAPPING_KSM (PAGE_MAPPING_ANON | PAGE_MAPPING_MOVABLE)
#define PAGE_MAPPING_FLAGS (PAGE_MAPPING_ANON | PAGE_MAPPING_MOVABLE)

static inline bool PageMappingFlags(const struct page *page)
{
	return ((unsigned long)page->mapping & PAGE_MAPPING_FLAGS) != 0;
}

static inline bool PageAnon(struct page *page)
{
	return ((unsigned long)compound_head(page)->mapping & PAGE_MAPPING_ANON) != 0;
}

static inline bool __PageMovable(const struct page *page)
{
	return ((unsigned long)page->mapping & PAGE_MAPPING_FLAGS) == PAGE_MAPPING_MOVABLE;
}

/* Page types. */
#define PAGE_TYPE_BASE 0xf0000000u
#define PG_buddy 0x00000080u
#define PG_balloon 0x00000100u
#define PG_kmemcg 0x00000200u
#define PG_table 0x00000400u

static inline bool page_has_type_bit(const struct page *page, unsigned int bit)
{
	return (page->page_type & (PAGE_TYPE_BASE | bit)) == PAGE_TYPE_BASE;
}

#define TAREL_PAGE_TYPE(uname, bit)                                              \
	static inline bool Page##uname(const struct page *page)                  \
	{                                                                        \
		return page_has_type_bit(page, bit);                             \
	}                                                                        \
	static inline void __SetPage##uname(struct page *page)                   \
	{                                                                        \
		page->page_type &= ~(bit);                                       \
	}                                                                        \
	static inline void __ClearPage##uname(struct page *page)                 \
	{                                                                        \
		page->page_type |= (bit);                                        \
	}

/* The first page of a free block on a buddy free list. */
TAREL_PAGE_TYPE(Buddy, PG_buddy)
/* Charged to a memory control group as kernel memory. */
TAREL_PAGE_TYPE(Kmemcg, PG_kmemcg)
TAREL_PAGE_TYPE(Table, PG_table)

#undef TAREL_PAGE_TYPE

/* Removes any type: the word is back to "not mapped". */
static inline void page_mapcount_reset(struct page *page)
{
	atomic_set(&page->_mapcount, -1);
}

/* Pages taken with the watermarks ignored carry all ones in index. */
static inline bool page_is_pfmemalloc(const struct page *page)
{
	return page->index == ~0UL;
}

static inline void set_page_pfmemalloc(struct page *page)
{
	page->index = ~0UL;
}

static inline void clear_page_pfmemalloc(struct page *page)
{
	page->index = 0;
}

#endif
