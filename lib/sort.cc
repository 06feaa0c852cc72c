/* In-place heapsort: no memory, no recursion, O(n log n) comparisons in
 * every case.
 *
 * Positions are byte offsets from base.  They are kept in size_t, so the
 * arithmetic neither overflows for large arrays nor depends on negative
 * offsets to end its loops: the root is offset 0, the children of the
 * element at r are at 2r + size and 2r + 2 * size. */
#include <tarel/export.h>
#include <tarel/sort.h>

/* Unaligned bases are allowed: the word exchanges read and write through
 * byte copies that compile to single unaligned moves on this processor. */
static void u32_swap(void *a, void *b, int size)
{
	u32 x, y;

	__builtin_memcpy(&x, a, sizeof(x));
	__builtin_memcpy(&y, b, sizeof(y));
	__builtin_memcpy(a, &y, sizeof(y));
	__builtin_memcpy(b, &x, sizeof(x));
}

static void u64_swap(void *a, void *b, int size)
{
	u64 x, y;

	__builtin_memcpy(&x, a, sizeof(x));
	__builtin_memcpy(&y, b, sizeof(y));
	__builtin_memcpy(a, &y, sizeof(y));
	__builtin_memcpy(b, &x, sizeof(x));
}

static void generic_swap(void *a, void *b, int size)
{
	char *p = static_cast<char *>(a), *q = static_cast<char *>(b);

	do {
		char t = *p;

		*p++ = *q;
		*q++ = t;
	} while (--size > 0);
}

/* Moves the element at r down the heap of the first n bytes until neither
 * child compares greater. */
static void sift_down(char *base, size_t r, size_t n, size_t size,
		      int (*cmp_func)(const void *, const void *),
		      void (*swap_func)(void *, void *, int))
{
	while (r * 2 + size < n) {
		size_t c = r * 2 + size;

		/* The right child only if it exists and is greater. */
		if (c < n - size && cmp_func(base + c, base + c + size) < 0)
			c += size;
		if (cmp_func(base + r, base + c) >= 0)
			break;
		swap_func(base + r, base + c, (int)size);
		r = c;
	}
}

extern "C" void sort(void *base, size_t num, size_t size,
		     int (*cmp_func)(const void *, const void *),
		     void (*swap_func)(void *, void *, int size))
{
	char *b = static_cast<char *>(base);
	size_t n = num * size, i;

	if (num < 2 || size == 0)
		return;

	if (!swap_func) {
		if (size == 4)
			swap_func = u32_swap;
		else if (size == 8)
			swap_func = u64_swap;
		else
			swap_func = generic_swap;
	}

	/* Heapify: every parent from the last one, (num/2 - 1) * size, down
	 * to the root. */
	for (i = (num / 2) * size; i > 0;) {
		i -= size;
		sift_down(b, i, n, size, cmp_func, swap_func);
	}

	/* Move the largest to the end, then restore the heap in front of it. */
	for (i = n - size; i > 0; i -= size) {
		swap_func(b, b + i, (int)size);
		sift_down(b, 0, i, size, cmp_func, swap_func);
	}
}
EXPORT_SYMBOL(sort);
