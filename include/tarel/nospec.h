/* Index clamping against speculative use past a bounds check. */
#ifndef _TAREL_NOSPEC_H
#define _TAREL_NOSPEC_H

#include <tarel/compiler.h>

/* ~0UL when index < size, else 0, computed without a branch the processor
 * could predict wrongly. */
static inline unsigned long array_index_mask_nospec(unsigned long index, unsigned long size)
{
	unsigned long mask;

	asm volatile("cmp %1,%2; sbb %0,%0;" : "=r"(mask) : "g"(size), "r"(index) : "cc");
	return mask;
}

/* index when it is below size, else 0, also under speculation. */
#define array_index_nospec(index, size)                                          \
	({                                                                       \
		__typeof__(index) _i = (index);                                  \
		unsigned long _mask = array_index_mask_nospec((unsigned long)_i, (unsigned long)(size)); \
		(__typeof__(_i))((unsigned long)_i & _mask);                     \
	})

#endif
