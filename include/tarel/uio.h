/* The I/O vector iterator: one cursor through which every read and write
 * path moves data between kernel memory and a caller's buffers, whichever
 * they are: a user program's segments (ITER_IOVEC), kernel segments
 * (ITER_KVEC), page segments (ITER_BVEC) or a pipe (ITER_PIPE).
 *
 * An iterator is a value owned by its caller, usually on the stack; it
 * never owns its segment array or pages, and points at the current
 * segment.  It belongs to one thread and is never locked.  Copies to and
 * from user segments may sleep while a page is brought in. */
#ifndef _TAREL_UIO_H
#define _TAREL_UIO_H

#include <asm/checksum.h>
#include <tarel/bug.h>
#include <tarel/compiler.h>
#include <tarel/gfp.h>
#include <tarel/slab.h>
#include <tarel/types.h>

struct page;
struct pipe_inode_info;
struct compat_iovec;

/* A user segment (the layout programs pass to readv and writev). */
struct iovec {
	void __user *iov_base;
	size_t iov_len;
};
static_assert(sizeof(struct iovec) == 16, "iovec layout");

/* A kernel segment: the same layout, which the iterator relies on when it
 * steps over or duplicates a segment array. */
struct kvec {
	void *iov_base;
	size_t iov_len;
};
static_assert(sizeof(struct kvec) == sizeof(struct iovec), "kvec and iovec share a layout");

/* A piece of one page. */
struct bio_vec {
	struct page *bv_page;
	unsigned int bv_len;
	unsigned int bv_offset;
};
static_assert(sizeof(struct bio_vec) == 16, "bio_vec layout");

/* Most segments readv and writev take, and the size of the array they
 * first try on the stack. */
#define UIO_MAXIOV 1024
#define UIO_FASTIOV 8

/* The largest single transfer: the largest int rounded down to a page. */
#define MAX_RW_COUNT (0x7fffffff & ~4095)

/* Directions: the iterator's memory is the destination (READ) or the
 * source (WRITE) of the data. */
#ifndef READ
#define READ 0
#define WRITE 1
#endif

/* Kinds: single bits, mutually exclusive, ORed with the direction. */
enum iter_type {
	ITER_IOVEC = 0,
	ITER_KVEC = 2,
	ITER_BVEC = 4,
	ITER_PIPE = 8,
};

struct iov_iter {
	int type;
	size_t iov_offset;
	size_t count;
	union {
		const struct iovec *iov;
		const struct kvec *kvec;
		const struct bio_vec *bvec;
		struct pipe_inode_info *pipe;
	};
	union {
		unsigned long nr_segs;
		struct {
			int idx;
			int start_idx;
		};
	};
};

static inline int iov_iter_type(const struct iov_iter *i)
{
	return i->type & ~(READ | WRITE);
}

static inline bool iter_is_iovec(const struct iov_iter *i)
{
	return !(i->type & (ITER_KVEC | ITER_BVEC | ITER_PIPE));
}

static inline bool iov_iter_is_kvec(const struct iov_iter *i)
{
	return i->type & ITER_KVEC;
}

static inline bool iov_iter_is_bvec(const struct iov_iter *i)
{
	return i->type & ITER_BVEC;
}

static inline bool iov_iter_is_pipe(const struct iov_iter *i)
{
	return i->type & ITER_PIPE;
}

static inline unsigned char iov_iter_rw(const struct iov_iter *i)
{
	return i->type & (READ | WRITE);
}

static inline size_t iov_iter_count(const struct iov_iter *i)
{
	return i->count;
}

/* Cap the iterator at count bytes (it may grow back with reexpand). */
static inline void iov_iter_truncate(struct iov_iter *i, u64 count)
{
	if (i->count > count)
		i->count = count;
}

static inline void iov_iter_reexpand(struct iov_iter *i, size_t count)
{
	i->count = count;
}

/* The total length of a segment array. */
static inline size_t iov_length(const struct iovec *iov, unsigned long nr_segs)
{
	size_t ret = 0;

	for (unsigned long seg = 0; seg < nr_segs; seg++)
		ret += iov[seg].iov_len;
	return ret;
}

extern "C" {
void iov_iter_init(struct iov_iter *i, unsigned int direction, const struct iovec *iov,
		   unsigned long nr_segs, size_t count);
void iov_iter_kvec(struct iov_iter *i, unsigned int direction, const struct kvec *kvec,
		   unsigned long nr_segs, size_t count);
void iov_iter_bvec(struct iov_iter *i, unsigned int direction, const struct bio_vec *bvec,
		   unsigned long nr_segs, size_t count);

/* Copies: the bytes moved; the iterator advances by exactly them. */
size_t _copy_to_iter(const void *addr, size_t bytes, struct iov_iter *i);
size_t _copy_from_iter(void *addr, size_t bytes, struct iov_iter *i);
bool _copy_from_iter_full(void *addr, size_t bytes, struct iov_iter *i);
size_t _copy_from_iter_nocache(void *addr, size_t bytes, struct iov_iter *i);
bool _copy_from_iter_full_nocache(void *addr, size_t bytes, struct iov_iter *i);
size_t _copy_from_iter_flushcache(void *addr, size_t bytes, struct iov_iter *i);
size_t _copy_to_iter_mcsafe(const void *addr, size_t bytes, struct iov_iter *i);
size_t copy_page_to_iter(struct page *page, size_t offset, size_t bytes, struct iov_iter *i);
size_t copy_page_from_iter(struct page *page, size_t offset, size_t bytes, struct iov_iter *i);
/* Page faults off; the iterator is not advanced. */
size_t iov_iter_copy_from_user_atomic(struct page *page, struct iov_iter *i,
				      unsigned long offset, size_t bytes);
size_t iov_iter_zero(size_t bytes, struct iov_iter *i);
size_t csum_and_copy_to_iter(const void *addr, size_t bytes, __wsum *csum, struct iov_iter *i);
size_t csum_and_copy_from_iter(void *addr, size_t bytes, __wsum *csum, struct iov_iter *i);
bool csum_and_copy_from_iter_full(void *addr, size_t bytes, __wsum *csum, struct iov_iter *i);

/* The cursor and queries. */
void iov_iter_advance(struct iov_iter *i, size_t size);
void iov_iter_revert(struct iov_iter *i, size_t unroll);
size_t iov_iter_single_seg_count(const struct iov_iter *i);
int iov_iter_fault_in_readable(struct iov_iter *i, size_t bytes);
unsigned long iov_iter_alignment(const struct iov_iter *i);
unsigned long iov_iter_gap_alignment(const struct iov_iter *i);
int iov_iter_npages(const struct iov_iter *i, int maxpages);
ssize_t iov_iter_get_pages(struct iov_iter *i, struct page **pages, size_t maxsize,
			   unsigned int maxpages, size_t *start);
ssize_t iov_iter_get_pages_alloc(struct iov_iter *i, struct page ***pages, size_t maxsize,
				 size_t *start);
int iov_iter_for_each_range(struct iov_iter *i, size_t bytes,
			    int (*f)(struct kvec *vec, void *context), void *context);
const void *dup_iter(struct iov_iter *new_i, struct iov_iter *old, gfp_t flags);

/* Imports of a user segment array: 0 with *iov the array to free (NULL
 * when the caller's fast array was enough), or a negative error with *iov
 * NULL. */
[[nodiscard]] ssize_t import_iovec(int type, const struct iovec __user *uvector,
				   unsigned int nr_segs, unsigned int fast_segs,
				   struct iovec **iov, struct iov_iter *i);
[[nodiscard]] ssize_t compat_import_iovec(int type, const struct compat_iovec __user *uvector,
					  unsigned int nr_segs, unsigned int fast_segs,
					  struct iovec **iov, struct iov_iter *i);
[[nodiscard]] int import_single_range(int type, void __user *buf, size_t len, struct iovec *iov,
				      struct iov_iter *i);

/* Helpers of the copies, also called directly: the bytes NOT copied. */
size_t copyout(void __user *to, const void *from, size_t n);
size_t copyin(void *to, const void __user *from, size_t n);
size_t copyout_mcsafe(void __user *to, const void *from, size_t n);
void memcpy_to_page(struct page *page, size_t offset, const char *from, size_t len);
void memcpy_from_page(char *to, struct page *page, size_t offset, size_t len);
void memzero_page(struct page *page, size_t offset, size_t len);
unsigned long memcpy_mcsafe_to_page(struct page *page, size_t offset, const char *from,
				    size_t len);
}

/* The callers' copies: the hardened check of the kernel buffer first. */
[[nodiscard]] static __always_inline size_t copy_to_iter(const void *addr, size_t bytes,
							 struct iov_iter *i)
{
	check_object_size(addr, bytes, true);
	return _copy_to_iter(addr, bytes, i);
}

[[nodiscard]] static __always_inline size_t copy_from_iter(void *addr, size_t bytes,
							   struct iov_iter *i)
{
	check_object_size(addr, bytes, false);
	return _copy_from_iter(addr, bytes, i);
}

[[nodiscard]] static __always_inline bool copy_from_iter_full(void *addr, size_t bytes,
							      struct iov_iter *i)
{
	check_object_size(addr, bytes, false);
	return _copy_from_iter_full(addr, bytes, i);
}

[[nodiscard]] static __always_inline size_t copy_from_iter_nocache(void *addr, size_t bytes,
								   struct iov_iter *i)
{
	check_object_size(addr, bytes, false);
	return _copy_from_iter_nocache(addr, bytes, i);
}

[[nodiscard]] static __always_inline bool copy_from_iter_full_nocache(void *addr, size_t bytes,
								      struct iov_iter *i)
{
	check_object_size(addr, bytes, false);
	return _copy_from_iter_full_nocache(addr, bytes, i);
}

[[nodiscard]] static __always_inline size_t copy_from_iter_flushcache(void *addr, size_t bytes,
								      struct iov_iter *i)
{
	check_object_size(addr, bytes, false);
	return _copy_from_iter_flushcache(addr, bytes, i);
}

[[nodiscard]] static __always_inline size_t copy_to_iter_mcsafe(void *addr, size_t bytes,
								struct iov_iter *i)
{
	check_object_size(addr, bytes, true);
	return _copy_to_iter_mcsafe(addr, bytes, i);
}

#endif
