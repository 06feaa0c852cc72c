/* Allocation flags (gfp_t) and the other fixed bit values that share the
 * allocation-flag word.
 *
 * The values are seen from outside the allocator: they are printed by name
 * through "%pGg", logged by trace events and stored in the flag word of
 * every radix-tree root.  They must not change.
 *
 * A radix-tree root keeps its node-allocation flags in the same 32-bit word
 * (radix_tree_root.gfp_mask): bits 4-22 are flags handed to the allocator
 * for every node of that tree, bits 23-25 are the root's three tags, and
 * bit 2 marks a tree run as an ID allocator (IDR mode).  Bit 2 is the value
 * of __GFP_DMA32; that is harmless because the zone bits (0-3) and the tag
 * bits are masked off (RADIX_TREE_NODE_GFP_MASK) before the word ever
 * reaches the allocator, and no radix tree asks for a zone. */
#ifndef _LINUX_GFP_H
#define _LINUX_GFP_H

#include <linux/types.h>

/* Zone modifiers: bits 0-3. */
#define __GFP_DMA 0x01u
#define __GFP_HIGHMEM 0x02u
#define __GFP_DMA32 0x04u
#define __GFP_MOVABLE 0x08u
#define GFP_ZONEMASK (__GFP_DMA | __GFP_HIGHMEM | __GFP_DMA32 | __GFP_MOVABLE)

/* Placement, watermark, reclaim and action modifiers. */
#define __GFP_RECLAIMABLE 0x10u
#define __GFP_HIGH 0x20u
#define __GFP_IO 0x40u
#define __GFP_FS 0x80u
#define __GFP_WRITE 0x100u
#define __GFP_NOWARN 0x200u
#define __GFP_RETRY_MAYFAIL 0x400u
#define __GFP_NOFAIL 0x800u
#define __GFP_NORETRY 0x1000u
#define __GFP_MEMALLOC 0x2000u
#define __GFP_COMP 0x4000u
#define __GFP_ZERO 0x8000u
#define __GFP_NOMEMALLOC 0x10000u
#define __GFP_HARDWALL 0x20000u
#define __GFP_THISNODE 0x40000u
#define __GFP_ATOMIC 0x80000u
#define __GFP_ACCOUNT 0x100000u
#define __GFP_DIRECT_RECLAIM 0x200000u
#define __GFP_KSWAPD_RECLAIM 0x400000u
#define __GFP_RECLAIM (__GFP_DIRECT_RECLAIM | __GFP_KSWAPD_RECLAIM)

/* Flags occupy bits 0-22; everything above belongs to the radix-tree root. */
#define __GFP_BITS_SHIFT 23
#define __GFP_BITS_MASK ((gfp_t)((1u << __GFP_BITS_SHIFT) - 1))

/* The usual combinations. */
#define GFP_ATOMIC (__GFP_HIGH | __GFP_ATOMIC | __GFP_KSWAPD_RECLAIM)
#define GFP_KERNEL (__GFP_RECLAIM | __GFP_IO | __GFP_FS)
#define GFP_KERNEL_ACCOUNT (GFP_KERNEL | __GFP_ACCOUNT)
#define GFP_NOWAIT (__GFP_KSWAPD_RECLAIM)
#define GFP_NOIO (__GFP_RECLAIM)
#define GFP_NOFS (__GFP_RECLAIM | __GFP_IO)
#define GFP_USER (__GFP_RECLAIM | __GFP_IO | __GFP_FS | __GFP_HARDWALL)
#define GFP_DMA __GFP_DMA
#define GFP_DMA32 __GFP_DMA32
#define GFP_HIGHUSER (GFP_USER | __GFP_HIGHMEM)
#define GFP_HIGHUSER_MOVABLE (GFP_HIGHUSER | __GFP_MOVABLE)
#define GFP_TRANSHUGE_LIGHT                                                      \
	((GFP_HIGHUSER_MOVABLE | __GFP_COMP | __GFP_NOMEMALLOC | __GFP_NOWARN) &  \
	 ~__GFP_RECLAIM)
#define GFP_TRANSHUGE (GFP_TRANSHUGE_LIGHT | __GFP_DIRECT_RECLAIM)

/* The names printed for these words are fixed; so are the words. */
static_assert(GFP_TRANSHUGE == 0x2342ca && GFP_TRANSHUGE_LIGHT == 0x342ca);
static_assert(GFP_HIGHUSER_MOVABLE == 0x6200ca && GFP_HIGHUSER == 0x6200c2);
static_assert(GFP_USER == 0x6200c0 && GFP_KERNEL_ACCOUNT == 0x7000c0);
static_assert(GFP_KERNEL == 0x6000c0 && GFP_NOFS == 0x600040);
static_assert(GFP_ATOMIC == 0x480020 && GFP_NOIO == 0x600000 && GFP_NOWAIT == 0x400000);

/* May the allocator sleep to reclaim memory? */
static inline bool gfpflags_allow_blocking(const gfp_t gfp_flags)
{
	return !!(gfp_flags & __GFP_DIRECT_RECLAIM);
}

/* --- Radix-tree root bits (radix_tree_root.gfp_mask) --- */

/* The root is an ID allocator: tag 0 means "free" (see idr.h). */
#define ROOT_IS_IDR ((gfp_t)__GFP_DMA32)
/* Root tag t is bit ROOT_TAG_SHIFT + t, above every allocation flag. */
#define ROOT_TAG_SHIFT __GFP_BITS_SHIFT
/* Flags handed to the allocator for a tree's nodes: no zone, no tags. */
#define RADIX_TREE_NODE_GFP_MASK ((gfp_t)(__GFP_BITS_MASK & ~GFP_ZONEMASK))

static_assert(ROOT_IS_IDR == 0x4);
static_assert(RADIX_TREE_NODE_GFP_MASK == 0x7ffff0);
static_assert(__GFP_BITS_MASK == 0x7fffff);

/* Initial flags of an ID allocator: IDR mode with root tag 0 set, so an
 * empty tree has free IDs. */
#define IDR_RT_MARKER (ROOT_IS_IDR | (gfp_t)(1u << ROOT_TAG_SHIFT))
/* An IDA also allocates its nodes under its own lock, where it may wake the
 * background reclaimer but never sleep. */
#define IDA_RT_MARKER (IDR_RT_MARKER | GFP_NOWAIT)

static_assert(IDR_RT_MARKER == 0x800004);
static_assert(IDA_RT_MARKER == 0xc00004);

#endif
