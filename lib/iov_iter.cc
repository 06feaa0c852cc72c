/* The I/O vector iterator (include/tarel/uio.h).
 *
 * Every copy, zero and checksum operation and the advance walk the
 * iterator the same way; the kinds differ only in the step that moves one
 * piece and in whether a step can fail.  A walk's budget is the request
 * clamped to count.  User pieces are moved by steps that may fault: the
 * first step that leaves bytes ends the walk, and the cursor rests just
 * after the last byte moved.  Kernel and page pieces cannot fail (except
 * in the machine-check-safe copy).  Segments of length 0 are skipped; a
 * walk that ends exactly at a segment's end leaves the cursor at the start
 * of the next one.
 *
 * Pipe iterators are served by the pipe code, which splicing brings.
 * Temporary: until then every operation that meets one warns and does
 * nothing (no pipe iterator can be made yet). */
#include <asm/checksum.h>
#include <asm/string.h>
#include <tarel/bug.h>
#include <tarel/compat.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/highmem.h>
#include <tarel/kernel.h>
#include <tarel/mm.h>
#include <tarel/slab.h>
#include <tarel/string.h>
#include <tarel/uaccess.h>
#include <tarel/uio.h>

extern "C" {
/* The open-files code's readers of user segment arrays (fs/read_write.cc):
 * the total length, or a negative error; *ret_pointer is the array used
 * (fast_pointer, or an allocation the caller frees with kfree). */
ssize_t rw_copy_check_uvector(int type, const struct iovec __user *uvector,
			      unsigned long nr_segs, unsigned long fast_segs,
			      struct iovec *fast_pointer, struct iovec **ret_pointer);
ssize_t compat_rw_copy_check_uvector(int type, const struct compat_iovec __user *uvector,
				     unsigned long nr_segs, unsigned long fast_segs,
				     struct iovec *fast_pointer, struct iovec **ret_pointer);
/* Pins user pages (mm/gup.cc): the number pinned or a negative error. */
int get_user_pages_fast(unsigned long start, int nr_pages, int write, struct page **pages);
}

namespace {

/* Where a walk stopped: segments passed and the offset in the segment it
 * rests in. */
struct iter_pos {
	size_t moved;
	unsigned long segs;
	size_t offset;
};

/* A piece of a user or kernel segment: steps return the bytes they did
 * not move.  done is the bytes this call moved before the piece. */
template <typename Seg, typename Step>
iter_pos walk_segments(const Seg *seg, size_t skip, size_t n, Step step)
{
	iter_pos pos = { 0, 0, skip };

	while (n) {
		size_t len = min(n, seg[pos.segs].iov_len - pos.offset);

		if (len) {
			size_t left = step((char *)seg[pos.segs].iov_base + pos.offset, len, pos.moved);
			size_t done = len - left;

			pos.moved += done;
			pos.offset += done;
			n -= done;
			if (left || !n)
				break;
		}
		pos.segs++;
		pos.offset = 0;
	}
	if (pos.offset && pos.offset == seg[pos.segs].iov_len) {
		pos.segs++;
		pos.offset = 0;
	}
	return pos;
}

/* A piece of a page segment: (page, offset in the page, length, done).
 * The budget is held in 32 bits, as a page walk's count is. */
/* One warning for the whole system. */
bool bvec_overrun_warned;

template <typename Step>
iter_pos walk_pages(const struct bio_vec *bv, size_t skip, size_t bytes, Step step)
{
	unsigned int budget = (unsigned int)bytes;
	iter_pos pos = { 0, 0, skip };

	while (budget) {
		unsigned int len = min(budget, (unsigned int)(bv[pos.segs].bv_len - pos.offset));

		if (len) {
			size_t left = step(bv[pos.segs].bv_page, bv[pos.segs].bv_offset + pos.offset,
					   (size_t)len, pos.moved);
			size_t done = len - left;

			if (done > budget) {
				if (!bvec_overrun_warned) {
					bvec_overrun_warned = true;
					WARN(1, "Attempted to advance past end of bvec iter\n");
				}
				break;
			}
			pos.moved += done;
			pos.offset += done;
			budget -= (unsigned int)done;
			if (left)
				break;
		}
		if (pos.offset == bv[pos.segs].bv_len) {
			pos.segs++;
			pos.offset = 0;
		}
	}
	return pos;
}

void set_cursor(struct iov_iter *i, const iter_pos &pos)
{
	if (iov_iter_is_bvec(i))
		i->bvec += pos.segs;
	else if (iov_iter_is_kvec(i))
		i->kvec += pos.segs;
	else
		i->iov += pos.segs;
	i->nr_segs -= pos.segs;
	i->iov_offset = pos.offset;
	i->count -= pos.moved;
}

/*
 * One walk of an operation over an array iterator: user(base, len, done),
 * kernel(base, len, done) and page(page, offset, len, done) each return
 * the bytes they did not move.  Advances the cursor when asked; returns
 * where the walk stopped.  The caller has dealt with pipe iterators.
 */
template <typename User, typename Kernel, typename Page>
iter_pos iterate(struct iov_iter *i, size_t bytes, bool advance, User user, Kernel kernel,
		 Page page)
{
	size_t n = min(bytes, i->count);
	iter_pos pos = { 0, 0, i->iov_offset };

	if (!n)
		return pos;
	if (iov_iter_is_bvec(i))
		pos = walk_pages(i->bvec, i->iov_offset, n, page);
	else if (iov_iter_is_kvec(i))
		pos = walk_segments(i->kvec, i->iov_offset, n,
				    [&](char *base, size_t len, size_t done) {
					    return kernel((void *)base, len, done);
				    });
	else
		pos = walk_segments(i->iov, i->iov_offset, n,
				    [&](char *base, size_t len, size_t done) {
					    return user((void __user *)base, len, done);
				    });
	if (advance)
		set_cursor(i, pos);
	return pos;
}

/* The same walk for queries: every piece as (start, len), where a page
 * piece's start is its offset in the page; the walk ends when f returns
 * false. */
template <typename F>
void for_each_piece(const struct iov_iter *i, size_t bytes, F f)
{
	auto seg = [&](void *base, size_t len, size_t done) -> size_t {
		return f((unsigned long)base, len) ? 0 : len;
	};
	auto pg = [&](struct page *, size_t offset, size_t len, size_t done) -> size_t {
		return f((unsigned long)offset, len) ? 0 : len;
	};

	iterate(const_cast<struct iov_iter *>(i), bytes, false, seg, seg, pg);
}

/* Operations that only the pipe code can serve on a pipe iterator. */
bool pipe_unsupported(const struct iov_iter *i)
{
	return WARN_ON(iov_iter_is_pipe(i));
}

/*
 * Whether [offset, offset + n) lies inside the page, or inside the
 * compound page it belongs to.  Otherwise a warning: a caller asked for a
 * range outside any page it holds.
 */
bool page_copy_sane(struct page *page, size_t offset, size_t n)
{
	struct page *head;
	size_t v = n + offset;

	if (likely(n <= v && v <= PAGE_SIZE))
		return true;
	head = compound_head(page);
	v += (size_t)(page - head) << PAGE_SHIFT;
	if (likely(n <= v && v <= (PAGE_SIZE << compound_order(head))))
		return true;
	WARN_ON(1);
	return false;
}

size_t no_move(...)
{
	return 0;
}

} // namespace

extern "C" {

/* Every set-up: the cursor at the first byte of the first segment. */
static void iter_setup(struct iov_iter *i, int type, unsigned long nr_segs, size_t count)
{
	i->type = type;
	i->nr_segs = nr_segs;
	i->iov_offset = 0;
	i->count = count;
}

void iov_iter_init(struct iov_iter *i, unsigned int direction, const struct iovec *iov,
		   unsigned long nr_segs, size_t count)
{
	/* A task running with kernel addresses allowed passes kernel
	 * segments. */
	if (uaccess_kernel()) {
		iter_setup(i, ITER_KVEC | direction, nr_segs, count);
		i->kvec = (const struct kvec *)iov;
	} else {
		iter_setup(i, ITER_IOVEC | direction, nr_segs, count);
		i->iov = iov;
	}
}
EXPORT_SYMBOL(iov_iter_init);

void iov_iter_kvec(struct iov_iter *i, unsigned int direction, const struct kvec *kvec,
		   unsigned long nr_segs, size_t count)
{
	BUG_ON(!(direction & ITER_KVEC));
	iter_setup(i, direction, nr_segs, count);
	i->kvec = kvec;
}
EXPORT_SYMBOL(iov_iter_kvec);

void iov_iter_bvec(struct iov_iter *i, unsigned int direction, const struct bio_vec *bvec,
		   unsigned long nr_segs, size_t count)
{
	BUG_ON(!(direction & ITER_BVEC));
	iter_setup(i, direction, nr_segs, count);
	i->bvec = bvec;
}
EXPORT_SYMBOL(iov_iter_bvec);

/* ---- Piece helpers ---- */

size_t copyout(void __user *to, const void *from, size_t n)
{
	if (access_ok(to, n))
		n = raw_copy_to_user(to, from, n);
	return n;
}

size_t copyin(void *to, const void __user *from, size_t n)
{
	if (access_ok(from, n))
		n = raw_copy_from_user(to, from, n);
	return n;
}

size_t copyout_mcsafe(void __user *to, const void *from, size_t n)
{
	if (access_ok(to, n)) {
		stac();
		n = __memcpy_mcsafe((void *)to, from, (unsigned int)n);
		clac();
	}
	return n;
}

void memcpy_to_page(struct page *page, size_t offset, const char *from, size_t len)
{
	char *to = (char *)kmap_atomic(page);

	memcpy(to + offset, from, len);
	kunmap_atomic(to);
}

void memcpy_from_page(char *to, struct page *page, size_t offset, size_t len)
{
	char *from = (char *)kmap_atomic(page);

	memcpy(to, from + offset, len);
	kunmap_atomic(from);
}

void memzero_page(struct page *page, size_t offset, size_t len)
{
	char *addr = (char *)kmap_atomic(page);

	memset(addr + offset, 0, len);
	kunmap_atomic(addr);
}

unsigned long memcpy_mcsafe_to_page(struct page *page, size_t offset, const char *from,
				    size_t len)
{
	char *to = (char *)kmap_atomic(page);
	unsigned long ret = memcpy_mcsafe(to + offset, from, len);

	kunmap_atomic(to);
	return ret;
}

/* ---- Copies ---- */

size_t _copy_to_iter(const void *addr, size_t bytes, struct iov_iter *i)
{
	const char *from = (const char *)addr;

	if (pipe_unsupported(i))
		return 0;
	return iterate(
		       i, bytes, true,
		       [&](void __user *base, size_t len, size_t done) {
			       return copyout(base, from + done, len);
		       },
		       [&](void *base, size_t len, size_t done) {
			       memcpy(base, from + done, len);
			       return (size_t)0;
		       },
		       [&](struct page *page, size_t offset, size_t len, size_t done) {
			       memcpy_to_page(page, offset, from + done, len);
			       return (size_t)0;
		       })
		.moved;
}
EXPORT_SYMBOL(_copy_to_iter);

/* The steps of the copies into a kernel buffer, by how a user piece is
 * read. */
extern "C++" {
template <typename User>
static iter_pos copy_from(void *addr, size_t bytes, struct iov_iter *i, bool advance, User user)
{
	char *to = (char *)addr;

	return iterate(
		i, bytes, advance,
		[&](const void __user *base, size_t len, size_t done) {
			return user(to + done, base, len);
		},
		[&](void *base, size_t len, size_t done) {
			memcpy(to + done, base, len);
			return (size_t)0;
		},
		[&](struct page *page, size_t offset, size_t len, size_t done) {
			memcpy_from_page(to + done, page, offset, len);
			return (size_t)0;
		});
}
}

static size_t user_copyin(void *to, const void __user *from, size_t len)
{
	return copyin(to, from, len);
}

/* Non-temporal stores.  The range is checked here too, as copyin does:
 * an iterator built by iov_iter_init from segments no import checked
 * must not read past the address limit. */
static size_t user_copyin_nocache(void *to, const void __user *from, size_t len)
{
	if (!access_ok(from, len))
		return len;
	return __copy_from_user_inatomic_nocache(to, from, (unsigned int)len);
}

/* All or nothing: false leaves the iterator as it was. */
extern "C++" {
template <typename User>
static bool copy_from_full(void *addr, size_t bytes, struct iov_iter *i, User user)
{
	if (pipe_unsupported(i))
		return false;
	if (unlikely(i->count < bytes))
		return false;
	if (copy_from(addr, bytes, i, false, user).moved != bytes)
		return false;
	iov_iter_advance(i, bytes);
	return true;
}
}

size_t _copy_from_iter(void *addr, size_t bytes, struct iov_iter *i)
{
	if (pipe_unsupported(i))
		return 0;
	return copy_from(addr, bytes, i, true, user_copyin).moved;
}
EXPORT_SYMBOL(_copy_from_iter);

bool _copy_from_iter_full(void *addr, size_t bytes, struct iov_iter *i)
{
	return copy_from_full(addr, bytes, i, user_copyin);
}
EXPORT_SYMBOL(_copy_from_iter_full);

size_t _copy_from_iter_nocache(void *addr, size_t bytes, struct iov_iter *i)
{
	if (pipe_unsupported(i))
		return 0;
	return copy_from(addr, bytes, i, true, user_copyin_nocache).moved;
}
EXPORT_SYMBOL(_copy_from_iter_nocache);

bool _copy_from_iter_full_nocache(void *addr, size_t bytes, struct iov_iter *i)
{
	return copy_from_full(addr, bytes, i, user_copyin_nocache);
}
EXPORT_SYMBOL(_copy_from_iter_full_nocache);

/* Every kind copied so that the destination reaches persistent memory. */
size_t _copy_from_iter_flushcache(void *addr, size_t bytes, struct iov_iter *i)
{
	char *to = (char *)addr;

	if (pipe_unsupported(i))
		return 0;
	return iterate(
		       i, bytes, true,
		       [&](const void __user *base, size_t len, size_t done) {
			       if (!access_ok(base, len))
				       return len;
			       return (size_t)__copy_user_flushcache(to + done, base,
								     (unsigned int)len);
		       },
		       [&](void *base, size_t len, size_t done) {
			       memcpy_flushcache(to + done, base, len);
			       return (size_t)0;
		       },
		       [&](struct page *page, size_t offset, size_t len, size_t done) {
			       memcpy_page_flushcache(to + done, page, offset, len);
			       return (size_t)0;
		       })
		.moved;
}
EXPORT_SYMBOL_GPL(_copy_from_iter_flushcache);

/*
 * The source may hold poisoned memory.  A user piece cut short ends the
 * walk and the iterator advances by what was copied; a kernel or page
 * piece cut short ends the call with the bytes copied so far and the
 * iterator NOT advanced at all.
 */
size_t _copy_to_iter_mcsafe(const void *addr, size_t bytes, struct iov_iter *i)
{
	const char *from = (const char *)addr;
	bool cut = false;
	iter_pos pos;

	if (pipe_unsupported(i))
		return 0;
	pos = iterate(
		i, bytes, false,
		[&](void __user *base, size_t len, size_t done) {
			return copyout_mcsafe(base, from + done, len);
		},
		[&](void *base, size_t len, size_t done) {
			size_t left = memcpy_mcsafe(base, from + done, len);

			cut |= left != 0;
			return left;
		},
		[&](struct page *page, size_t offset, size_t len, size_t done) {
			size_t left = memcpy_mcsafe_to_page(page, offset, from + done, len);

			cut |= left != 0;
			return left;
		});
	if (!cut)
		set_cursor(i, pos);
	return pos.moved;
}
EXPORT_SYMBOL_GPL(_copy_to_iter_mcsafe);

/* Part of a page to or from the iterator: kernel and page iterators
 * reach it through an atomic mapping, user iterators through its direct
 * address.  A pipe iterator needs the pipe code. */
extern "C++" {
template <typename Copy>
static size_t page_copy(struct page *page, size_t offset, size_t bytes, struct iov_iter *i,
			Copy copy)
{
	if (unlikely(!page_copy_sane(page, offset, bytes)))
		return 0;
	if (iov_iter_is_bvec(i) || iov_iter_is_kvec(i)) {
		char *kaddr = (char *)kmap_atomic(page);
		size_t wanted = copy(kaddr + offset, true);

		kunmap_atomic(kaddr);
		return wanted;
	}
	if (pipe_unsupported(i))
		return 0;
	return copy((char *)page_address(page) + offset, false);
}
}

size_t copy_page_to_iter(struct page *page, size_t offset, size_t bytes, struct iov_iter *i)
{
	return page_copy(page, offset, bytes, i, [&](char *from, bool mapped) {
		/* The hardened check on the mapped page's bytes. */
		return mapped ? copy_to_iter(from, bytes, i) : _copy_to_iter(from, bytes, i);
	});
}
EXPORT_SYMBOL(copy_page_to_iter);

size_t copy_page_from_iter(struct page *page, size_t offset, size_t bytes, struct iov_iter *i)
{
	return page_copy(page, offset, bytes, i,
			 [&](char *to, bool mapped) { return _copy_from_iter(to, bytes, i); });
}
EXPORT_SYMBOL(copy_page_from_iter);

/* With page faults off (the page is mapped atomically first): a user page
 * that is not present ends the copy.  The iterator is not advanced. */
size_t iov_iter_copy_from_user_atomic(struct page *page, struct iov_iter *i,
				      unsigned long offset, size_t bytes)
{
	char *kaddr = (char *)kmap_atomic(page), *p = kaddr + offset;
	size_t moved;

	if (unlikely(!page_copy_sane(page, offset, bytes)) || pipe_unsupported(i)) {
		kunmap_atomic(kaddr);
		return 0;
	}
	moved = copy_from(p, bytes, i, false, user_copyin).moved;
	kunmap_atomic(kaddr);
	return moved;
}
EXPORT_SYMBOL(iov_iter_copy_from_user_atomic);

size_t iov_iter_zero(size_t bytes, struct iov_iter *i)
{
	if (pipe_unsupported(i))
		return 0;
	return iterate(
		       i, bytes, true,
		       [&](void __user *base, size_t len, size_t done) {
			       return (size_t)clear_user(base, len);
		       },
		       [&](void *base, size_t len, size_t done) {
			       memset(base, 0, len);
			       return (size_t)0;
		       },
		       [&](struct page *page, size_t offset, size_t len, size_t done) {
			       memzero_page(page, offset, len);
			       return (size_t)0;
		       })
		.moved;
}
EXPORT_SYMBOL(iov_iter_zero);

/* ---- Checksums ----
 *
 * Each piece is summed from 0 and folded into the running sum at its
 * offset in this call (csum_block_add rotates a piece that starts at an
 * odd offset).  A user piece whose copy faults counts as not moved at
 * all: its sum is dropped and the walk ends. */

size_t csum_and_copy_to_iter(const void *addr, size_t bytes, __wsum *csum, struct iov_iter *i)
{
	const char *from = (const char *)addr;
	__wsum sum = *csum;
	size_t moved;

	if (pipe_unsupported(i))
		return 0;
	moved = iterate(
			i, bytes, true,
			[&](void __user *base, size_t len, size_t done) {
				int err = 0;
				__wsum next = csum_partial_copy_to_user(from + done, base, (int)len,
									0, &err);

				if (err)
					return len;
				sum = csum_block_add(sum, next, done);
				return (size_t)0;
			},
			[&](void *base, size_t len, size_t done) {
				sum = csum_block_add(sum,
						     csum_partial_copy_nocheck(from + done, base,
									       (int)len, 0),
						     done);
				return (size_t)0;
			},
			[&](struct page *page, size_t offset, size_t len, size_t done) {
				char *p = (char *)kmap_atomic(page);

				sum = csum_block_add(sum,
						     csum_partial_copy_nocheck(from + done, p + offset,
									       (int)len, 0),
						     done);
				kunmap_atomic(p);
				return (size_t)0;
			})
		       .moved;
	*csum = sum;
	return moved;
}
EXPORT_SYMBOL(csum_and_copy_to_iter);

static iter_pos csum_from(void *addr, size_t bytes, __wsum *sum, struct iov_iter *i, bool advance)
{
	char *to = (char *)addr;

	return iterate(
		i, bytes, advance,
		[&](const void __user *base, size_t len, size_t done) {
			int err = 0;
			__wsum next = csum_partial_copy_from_user(base, to + done, (int)len, 0, &err);

			if (err)
				return len;
			*sum = csum_block_add(*sum, next, done);
			return (size_t)0;
		},
		[&](void *base, size_t len, size_t done) {
			*sum = csum_block_add(*sum, csum_partial_copy_nocheck(base, to + done, (int)len, 0),
					      done);
			return (size_t)0;
		},
		[&](struct page *page, size_t offset, size_t len, size_t done) {
			char *p = (char *)kmap_atomic(page);

			*sum = csum_block_add(*sum,
					      csum_partial_copy_nocheck(p + offset, to + done, (int)len, 0),
					      done);
			kunmap_atomic(p);
			return (size_t)0;
		});
}

size_t csum_and_copy_from_iter(void *addr, size_t bytes, __wsum *csum, struct iov_iter *i)
{
	__wsum sum = *csum;
	size_t moved;

	if (pipe_unsupported(i))
		return 0;
	moved = csum_from(addr, bytes, &sum, i, true).moved;
	*csum = sum;
	return moved;
}
EXPORT_SYMBOL(csum_and_copy_from_iter);

bool csum_and_copy_from_iter_full(void *addr, size_t bytes, __wsum *csum, struct iov_iter *i)
{
	__wsum sum = *csum;

	if (pipe_unsupported(i))
		return false;
	if (unlikely(i->count < bytes))
		return false;
	if (csum_from(addr, bytes, &sum, i, false).moved != bytes)
		return false;
	*csum = sum;
	iov_iter_advance(i, bytes);
	return true;
}
EXPORT_SYMBOL(csum_and_copy_from_iter_full);

/* ---- The cursor ---- */

void iov_iter_advance(struct iov_iter *i, size_t size)
{
	if (pipe_unsupported(i))
		return;
	iterate(i, size, true, no_move, no_move, no_move);
}
EXPORT_SYMBOL(iov_iter_advance);

/* Steps back over what was advanced (the caller reverts at most that):
 * segments of length 0 count like any other. */
void iov_iter_revert(struct iov_iter *i, size_t unroll)
{
	if (!unroll)
		return;
	if (WARN_ON(unroll > MAX_RW_COUNT))
		return;
	if (pipe_unsupported(i))
		return;
	i->count += unroll;
	if (unroll <= i->iov_offset) {
		i->iov_offset -= unroll;
		return;
	}
	unroll -= i->iov_offset;
	for (;;) {
		size_t n;

		if (iov_iter_is_bvec(i))
			n = (--i->bvec)->bv_len;
		else
			n = (--i->iov)->iov_len;
		i->nr_segs++;
		if (unroll <= n) {
			i->iov_offset = n - unroll;
			return;
		}
		unroll -= n;
	}
}
EXPORT_SYMBOL(iov_iter_revert);

/* What the current segment still holds (all of count when it is the
 * last). */
size_t iov_iter_single_seg_count(const struct iov_iter *i)
{
	if (unlikely(iov_iter_is_pipe(i)))
		return i->count;
	if (i->nr_segs == 1)
		return i->count;
	if (iov_iter_is_bvec(i))
		return min(i->count, i->bvec->bv_len - i->iov_offset);
	return min(i->count, i->iov->iov_len - i->iov_offset);
}
EXPORT_SYMBOL(iov_iter_single_seg_count);

/* Reads one byte of every page of [uaddr, uaddr + size), so that a later
 * copy with page faults off finds them present. */
static int fault_in_user_piece(const char __user *uaddr, int size)
{
	const char __user *end = uaddr + size - 1;
	char c;

	if (unlikely(size == 0))
		return 0;
	if (unlikely(uaddr > end || !access_ok(uaddr, size)))
		return -EFAULT;
	do {
		if (unlikely(__get_user(c, uaddr) != 0))
			return -EFAULT;
		uaddr += PAGE_SIZE;
	} while (uaddr <= end);
	/* The last byte, when the range spilled into the next page. */
	if (((unsigned long)uaddr & PAGE_MASK) == ((unsigned long)end & PAGE_MASK))
		return __get_user(c, end);
	return 0;
}

int iov_iter_fault_in_readable(struct iov_iter *i, size_t bytes)
{
	int err = 0;

	if (!iter_is_iovec(i))
		return 0;
	iterate(
		i, bytes, false,
		[&](const void __user *base, size_t len, size_t done) {
			err = fault_in_user_piece((const char __user *)base, (int)len);
			return err ? len : 0;
		},
		no_move, no_move);
	return err;
}
EXPORT_SYMBOL(iov_iter_fault_in_readable);

/* ---- Queries ---- */

unsigned long iov_iter_alignment(const struct iov_iter *i)
{
	unsigned long res = 0;

	if (pipe_unsupported(i))
		return 0;
	for_each_piece(i, i->count, [&](unsigned long start, size_t len) {
		res |= start | len;
		return true;
	});
	return res;
}
EXPORT_SYMBOL(iov_iter_alignment);

/* The gaps between pieces: every start but the first, and every length
 * that does not end the data. */
unsigned long iov_iter_gap_alignment(const struct iov_iter *i)
{
	unsigned long res = 0;
	size_t remaining = i->count;

	if (WARN_ON(iov_iter_is_pipe(i)))
		return ~0U;
	for_each_piece(i, i->count, [&](unsigned long start, size_t len) {
		res |= (res ? start : 0) | (remaining != len ? remaining : 0);
		remaining -= len;
		return true;
	});
	return res;
}
EXPORT_SYMBOL(iov_iter_gap_alignment);

int iov_iter_npages(const struct iov_iter *i, int maxpages)
{
	int npages = 0;

	if (!i->count)
		return 0;
	if (pipe_unsupported(i))
		return 0;
	if (iov_iter_is_bvec(i)) {
		for_each_piece(i, i->count, [&](unsigned long, size_t) {
			return ++npages < maxpages;
		});
	} else {
		for_each_piece(i, i->count, [&](unsigned long start, size_t len) {
			npages += (int)(DIV_ROUND_UP(start + len, PAGE_SIZE) - start / PAGE_SIZE);
			return npages < maxpages;
		});
	}
	return npages >= maxpages ? maxpages : npages;
}
EXPORT_SYMBOL(iov_iter_npages);

/* The first non-empty piece within maxsize (maxsize > 0). */
extern "C++" {
template <typename User, typename Page>
static ssize_t first_piece_pages(struct iov_iter *i, size_t maxsize, User user, Page page)
{
	ssize_t res = -EFAULT;

	iterate(
		i, maxsize, false,
		[&](void __user *base, size_t len, size_t done) {
			res = user((unsigned long)base, len);
			return len;
		},
		[&](void *, size_t len, size_t done) { return len; },
		[&](struct page *pg, size_t offset, size_t len, size_t done) {
			res = page(pg, offset, len);
			return len;
		});
	return res;
}
}

ssize_t iov_iter_get_pages(struct iov_iter *i, struct page **pages, size_t maxsize,
			   unsigned int maxpages, size_t *start)
{
	if (maxsize > i->count)
		maxsize = i->count;
	if (pipe_unsupported(i))
		return 0;
	if (!maxsize)
		return 0;
	return first_piece_pages(
		i, maxsize,
		[&](unsigned long addr, size_t len) -> ssize_t {
			int n, res;

			*start = addr & (PAGE_SIZE - 1);
			len += *start;
			if (len > (size_t)maxpages * PAGE_SIZE)
				len = (size_t)maxpages * PAGE_SIZE;
			addr &= PAGE_MASK;
			n = (int)DIV_ROUND_UP(len, PAGE_SIZE);
			res = get_user_pages_fast(addr, n, iov_iter_rw(i) != WRITE, pages);
			if (unlikely(res < 0))
				return res;
			return (ssize_t)((res == n ? len : (size_t)res * PAGE_SIZE) - *start);
		},
		[&](struct page *page, size_t offset, size_t len) -> ssize_t {
			*start = offset;
			get_page(page);
			pages[0] = page;
			return (ssize_t)len;
		});
}
EXPORT_SYMBOL(iov_iter_get_pages);

static struct page **get_pages_array(size_t n)
{
	if (n > SIZE_MAX / sizeof(struct page *))
		return NULL;
	return (struct page **)kvmalloc_node(n * sizeof(struct page *), GFP_KERNEL, NUMA_NO_NODE);
}

ssize_t iov_iter_get_pages_alloc(struct iov_iter *i, struct page ***pages, size_t maxsize,
				 size_t *start)
{
	if (maxsize > i->count)
		maxsize = i->count;
	if (pipe_unsupported(i))
		return 0;
	if (!maxsize)
		return 0;
	return first_piece_pages(
		i, maxsize,
		[&](unsigned long addr, size_t len) -> ssize_t {
			struct page **p;
			int n, res;

			*start = addr & (PAGE_SIZE - 1);
			len += *start;
			addr &= PAGE_MASK;
			n = (int)DIV_ROUND_UP(len, PAGE_SIZE);
			p = get_pages_array(n);
			if (!p)
				return -ENOMEM;
			res = get_user_pages_fast(addr, n, iov_iter_rw(i) != WRITE, p);
			if (unlikely(res < 0)) {
				kvfree(p);
				return res;
			}
			*pages = p;
			return (ssize_t)((res == n ? len : (size_t)res * PAGE_SIZE) - *start);
		},
		[&](struct page *page, size_t offset, size_t len) -> ssize_t {
			struct page **p = get_pages_array(1);

			if (!p)
				return -ENOMEM;
			*start = offset;
			get_page(page);
			p[0] = page;
			*pages = p;
			return (ssize_t)len;
		});
}
EXPORT_SYMBOL(iov_iter_get_pages_alloc);

/* Kernel and page pieces, each as a kernel segment; f's results do not
 * stop the walk, the last one is returned. */
int iov_iter_for_each_range(struct iov_iter *i, size_t bytes,
			    int (*f)(struct kvec *vec, void *context), void *context)
{
	int err = -EINVAL;

	if (!bytes)
		return 0;
	if (!(i->type & (ITER_BVEC | ITER_KVEC)))
		return -EINVAL;
	iterate(
		i, bytes, false, no_move,
		[&](void *base, size_t len, size_t done) {
			struct kvec w = { base, len };

			err = f(&w, context);
			return (size_t)0;
		},
		[&](struct page *page, size_t offset, size_t len, size_t done) {
			char *kaddr = (char *)kmap(page);
			struct kvec w = { kaddr + offset, len };

			err = f(&w, context);
			kunmap(page);
			return (size_t)0;
		});
	return err;
}
EXPORT_SYMBOL(iov_iter_for_each_range);

/* A private copy of the remaining segments (16 bytes each, whatever the
 * kind), for callers that outlive the caller's array; free with kfree. */
const void *dup_iter(struct iov_iter *new_i, struct iov_iter *old, gfp_t flags)
{
	*new_i = *old;
	if (WARN_ON(iov_iter_is_pipe(new_i)))
		return NULL;
	if (iov_iter_is_bvec(new_i))
		return new_i->bvec = (const struct bio_vec *)kmemdup(
			       new_i->bvec, new_i->nr_segs * sizeof(struct bio_vec), flags);
	return new_i->iov = (const struct iovec *)kmemdup(
		       new_i->iov, new_i->nr_segs * sizeof(struct iovec), flags);
}
EXPORT_SYMBOL(dup_iter);

/* ---- Imports ---- */

/* The steps after a reader of a user array: on an error the array is
 * freed (unless it is the caller's) and *iov is NULL. */
static ssize_t import_checked(int type, ssize_t n, struct iovec *p, unsigned int nr_segs,
			      struct iovec **iov, struct iov_iter *i)
{
	if (n < 0) {
		if (p != *iov)
			kfree(p);
		*iov = NULL;
		return n;
	}
	iov_iter_init(i, type, p, nr_segs, n);
	*iov = p == *iov ? NULL : p;
	return 0;
}

ssize_t import_iovec(int type, const struct iovec __user *uvector, unsigned int nr_segs,
		     unsigned int fast_segs, struct iovec **iov, struct iov_iter *i)
{
	struct iovec *p = *iov;
	ssize_t n = rw_copy_check_uvector(type, uvector, nr_segs, fast_segs, *iov, &p);

	return import_checked(type, n, p, nr_segs, iov, i);
}
EXPORT_SYMBOL(import_iovec);

ssize_t compat_import_iovec(int type, const struct compat_iovec __user *uvector,
			    unsigned int nr_segs, unsigned int fast_segs, struct iovec **iov,
			    struct iov_iter *i)
{
	struct iovec *p = *iov;
	ssize_t n = compat_rw_copy_check_uvector(type, uvector, nr_segs, fast_segs, *iov, &p);

	return import_checked(type, n, p, nr_segs, iov, i);
}

int import_single_range(int rw, void __user *buf, size_t len, struct iovec *iov,
			struct iov_iter *i)
{
	if (len > MAX_RW_COUNT)
		len = MAX_RW_COUNT;
	if (unlikely(!access_ok(buf, len)))
		return -EFAULT;
	iov->iov_base = buf;
	iov->iov_len = len;
	iov_iter_init(i, rw, iov, 1, len);
	return 0;
}
EXPORT_SYMBOL(import_single_range);

} /* extern "C" */
