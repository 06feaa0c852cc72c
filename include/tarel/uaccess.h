/* Access to user memory.
 *
 * Every user access checks its range against the current task's address
 * limit first, then copies; a fault on a user address yields a short count
 * (block copies) or -EFAULT (single accesses), never an oops.
 *
 * Temporary, minimal layer: the limit is the fixed top of the 47-bit user
 * space (tasks and their addr_limit come with process management), and the
 * single access is built on the block copy.  The x86 user-access routines
 * with their exception-table fix-ups replace this and its stand-in,
 * arch/x86/lib/usercopy_64.cc. */
#ifndef _TAREL_UACCESS_H
#define _TAREL_UACCESS_H

#include <tarel/compiler.h>
#include <tarel/errno.h>
#include <tarel/types.h>

/* The top of the 47-bit user space minus one page. */
#define TASK_SIZE_MAX 0x7ffffffff000UL

typedef struct {
	unsigned long seg;
} mm_segment_t;

static inline unsigned long user_addr_max(void)
{
	return TASK_SIZE_MAX;
}

/* True when [addr, addr + size) wraps or passes limit. */
static inline bool __chk_range_not_ok(unsigned long addr, unsigned long size,
				      unsigned long limit)
{
	unsigned long end;

	if (__builtin_add_overflow(addr, size, &end))
		return true;
	return end > limit;
}

#define access_ok(addr, size)                                                    \
	(!__chk_range_not_ok((unsigned long)(addr), (size), user_addr_max()))

extern "C" {
/* Both return the number of bytes not copied.  A failed read fills the
 * uncopied rest of the kernel buffer with zeroes. */
[[nodiscard]] unsigned long _copy_from_user(void *to, const void __user *from,
					    unsigned long n);
[[nodiscard]] unsigned long _copy_to_user(void __user *to, const void *from,
					  unsigned long n);
/* Copies kernel memory that may be unmapped: 0, or -EFAULT with nothing
 * taken on trust. */
[[nodiscard]] long probe_kernel_read(void *dst, const void *src, size_t size);
/* The length of the string copied (without its NUL), count when no NUL
 * came within count bytes, or -EFAULT. */
[[nodiscard]] long strncpy_from_user(char *dst, const char __user *src, long count);
}

[[nodiscard]] static inline unsigned long copy_from_user(void *to, const void __user *from,
							 unsigned long n)
{
	return _copy_from_user(to, from, n);
}

[[nodiscard]] static inline unsigned long copy_to_user(void __user *to, const void *from,
						       unsigned long n)
{
	return _copy_to_user(to, from, n);
}

/* One value of *ptr's type into x: 0, or -EFAULT with x set to 0. */
#define get_user(x, ptr)                                                         \
	({                                                                       \
		typename tarel_remove_cv<__typeof__(*(ptr))>::type __gu_val;      \
		int __gu_err = _copy_from_user(&__gu_val, (ptr), sizeof(__gu_val)) \
				       ? -EFAULT                                 \
				       : 0;                                      \
		(x) = __gu_val;                                                  \
		__gu_err;                                                        \
	})

/* x stored into *ptr, converted to *ptr's type: 0 or -EFAULT. */
#define put_user(x, ptr)                                                         \
	({                                                                       \
		typename tarel_remove_cv<__typeof__(*(ptr))>::type __pu_val = (x); \
		_copy_to_user((ptr), &__pu_val, sizeof(__pu_val)) ? -EFAULT : 0;  \
	})

#endif
