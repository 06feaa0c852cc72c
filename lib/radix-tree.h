/* Declarations shared by the radix tree and the ID allocators built on it
 * (lib/radix-tree.cc, lib/idr.cc); not for users of either. */
#ifndef _LIB_RADIX_TREE_H
#define _LIB_RADIX_TREE_H

#include <tarel/percpu.h>
#include <tarel/radix-tree.h>

struct ida_bitmap;

/* This processor's spare IDA bitmap: installed by ida_pre_get, taken with
 * an exchange against NULL by an allocation that needs one under its lock,
 * freed when the processor goes away (radix_tree_cpu_dead). */
DECLARE_PER_CPU(struct ida_bitmap *, ida_bitmap);

/* Node reserves for the ID allocators (twice the height of a tree of
 * 31-bit indices, minus one, and the same for 21-bit IDA block indices). */
#define IDR_PRELOAD_SIZE 11
#define IDA_PRELOAD_SIZE 7

extern "C" {
/* The lowest free index at or above iter->next_index and at most max, in
 * a tree in IDR mode; allocates the nodes on the way.  Returns its slot,
 * or an error pointer: -ENOSPC, -ENOMEM. */
void **idr_get_free(struct radix_tree_root *root, struct radix_tree_iter *iter, gfp_t gfp,
		    unsigned long max);
}

#endif
