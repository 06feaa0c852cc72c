/* Address spaces. */
#ifndef _LINUX_MM_TYPES_H
#define _LINUX_MM_TYPES_H

#include <linux/cpumask.h>

/* Only what start-up touches so far; the address-space code adds the rest
 * (areas, page tables, counters, mmap_sem). */
struct mm_struct {
	/* Processors that may hold this address space in their TLBs. */
	struct cpumask cpu_bitmap;
};

static inline struct cpumask *mm_cpumask(struct mm_struct *mm)
{
	return &mm->cpu_bitmap;
}

extern "C" struct mm_struct init_mm;

#endif
