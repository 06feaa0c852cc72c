/* Arrays of address ranges that can be merged, cut and sorted (memory and
 * MTRR range bookkeeping).  A range is [start, end); a slot whose end is 0
 * is empty.  The array and its capacity az belong to the caller; the
 * functions that add return the new count of used slots. */
#ifndef _TAREL_RANGE_H
#define _TAREL_RANGE_H

#include <tarel/types.h>

struct range {
	u64 start;
	u64 end;
};

extern "C" {
int add_range(struct range *range, int az, int nr_range, u64 start, u64 end);
int add_range_with_merge(struct range *range, int az, int nr_range, u64 start, u64 end);
void subtract_range(struct range *range, int az, u64 start, u64 end);
int clean_sort_range(struct range *range, int az);
void sort_range(struct range *range, int nr_range);
}

#endif
