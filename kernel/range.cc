/* Range arrays: [start, end) slots, an end of 0 marking an empty slot. */
#include <tarel/kernel.h>
#include <tarel/printk.h>
#include <tarel/range.h>
#include <tarel/sort.h>

extern "C" int add_range(struct range *range, int az, int nr_range, u64 start, u64 end)
{
	if (start >= end)
		return nr_range;

	/* Out of slots: the range is dropped. */
	if (nr_range >= az)
		return nr_range;

	range[nr_range].start = start;
	range[nr_range].end = end;

	nr_range++;

	return nr_range;
}

extern "C" int add_range_with_merge(struct range *range, int az, int nr_range, u64 start,
				    u64 end)
{
	int i;

	if (start >= end)
		return nr_range;

	/* Absorb every used slot that overlaps or touches [start, end]. */
	for (i = 0; i < nr_range; i++) {
		u64 common_start, common_end;

		if (!range[i].end)
			continue;

		common_start = max(range[i].start, start);
		common_end = min(range[i].end, end);
		if (common_start > common_end)
			continue;

		start = min(range[i].start, start);
		end = max(range[i].end, end);

		/* Close the gap; the same index is looked at again. */
		for (int k = i; k < nr_range - 1; k++)
			range[k] = range[k + 1];
		range[nr_range - 1].start = 0;
		range[nr_range - 1].end = 0;
		nr_range--;
		i--;
	}

	return add_range(range, az, nr_range, start, end);
}

extern "C" void subtract_range(struct range *range, int az, u64 start, u64 end)
{
	int i, j;

	if (start >= end)
		return;

	for (j = 0; j < az; j++) {
		if (!range[j].end)
			continue;

		/* Covered whole: the slot empties. */
		if (start <= range[j].start && end >= range[j].end) {
			range[j].start = 0;
			range[j].end = 0;
			continue;
		}

		/* Cut at its start. */
		if (start <= range[j].start && end < range[j].end && range[j].start < end) {
			range[j].start = end;
			continue;
		}

		/* Cut at its end. */
		if (start > range[j].start && end >= range[j].end && range[j].end > start) {
			range[j].end = start;
			continue;
		}

		/* Strictly inside: the upper part moves to the first empty slot. */
		if (start > range[j].start && end < range[j].end) {
			for (i = 0; i < az; i++) {
				if (range[i].end == 0)
					break;
			}

			if (i < az) {
				range[i].end = range[j].end;
				range[i].start = end;
			} else {
				pr_err("%s: run out of slot in ranges\n", __func__);
			}
			range[j].end = start;
			continue;
		}
	}
}

static int cmp_range(const void *x1, const void *x2)
{
	const struct range *r1 = static_cast<const struct range *>(x1);
	const struct range *r2 = static_cast<const struct range *>(x2);

	if (r1->start < r2->start)
		return -1;
	if (r1->start > r2->start)
		return 1;
	return 0;
}

extern "C" int clean_sort_range(struct range *range, int az)
{
	int i, j, k = az - 1, nr_range = az;

	if (az <= 0)
		return 0;

	/* Fill the empty slots from the front with used ones from the back;
	 * the two indexes meet in the middle. */
	for (i = 0; i < k; i++) {
		if (range[i].end)
			continue;
		for (j = k; j > i; j--) {
			if (range[j].end) {
				k = j;
				break;
			}
		}
		if (j == i)
			break;
		range[i].start = range[k].start;
		range[i].end = range[k].end;
		range[k].start = 0;
		range[k].end = 0;
		k--;
	}
	/* The used slots are now the leading ones. */
	for (i = 0; i < az; i++) {
		if (!range[i].end) {
			nr_range = i;
			break;
		}
	}

	sort(range, nr_range, sizeof(struct range), cmp_range, nullptr);

	return nr_range;
}

extern "C" void sort_range(struct range *range, int nr_range)
{
	if (nr_range <= 0)
		return;
	sort(range, nr_range, sizeof(struct range), cmp_range, nullptr);
}
