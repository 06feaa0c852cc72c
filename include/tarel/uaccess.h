/* Access to user memory.
 *
 * Every access to a program's memory goes through these primitives: the
 * range is checked against the current task's address limit before any
 * access, and a fault on a user address yields a short count (block
 * copies, which return the bytes NOT copied) or -EFAULT (single accesses
 * and strings), never an oops.  Callers turn a short count into -EFAULT.
 *
 * They may sleep while a user page is brought in, unless the task is
 * inside pagefault_disable(): then a page that is not present ends the
 * access as a fault would. */
#ifndef _TAREL_UACCESS_H
#define _TAREL_UACCESS_H

#include <asm/uaccess.h>
#include <tarel/compiler.h>
#include <tarel/errno.h>
#include <tarel/sched.h>
#include <tarel/slab.h>
#include <tarel/types.h>

/* ---- Page faults off ----
 *
 * Counted in the task, so that a task preempted inside still has them
 * off when it runs again; the page-fault handler tests the count and
 * takes the fix-up at once.  In this configuration this never disables
 * preemption. */
static __always_inline void pagefault_disabled_inc(void)
{
	current->pagefault_disabled++;
}

static __always_inline void pagefault_disabled_dec(void)
{
	current->pagefault_disabled--;
}

static __always_inline void pagefault_disable(void)
{
	pagefault_disabled_inc();
	/* The count is raised before any access it protects. */
	barrier();
}

static __always_inline void pagefault_enable(void)
{
	barrier();
	pagefault_disabled_dec();
}

static __always_inline bool pagefault_disabled(void)
{
	return current->pagefault_disabled != 0;
}

/* Where the fault handler must not sleep for a user page. */
#define faulthandler_disabled() (pagefault_disabled() || in_atomic())

extern "C" {
/* Both return the number of bytes not copied.  A read that fails fills
 * the uncopied rest of the kernel buffer with zeroes, so it never keeps
 * stale contents. */
[[nodiscard]] unsigned long _copy_from_user(void *to, const void __user *from,
					    unsigned long n);
[[nodiscard]] unsigned long _copy_to_user(void __user *to, const void *from,
					  unsigned long n);

/* Copies the string at src, at most count bytes, terminator included:
 * its length, or count (then dst is not terminated), or -EFAULT.  Whole
 * words are stored: up to 7 bytes after the terminator (within count)
 * carry what followed it in user memory. */
[[nodiscard]] long strncpy_from_user(char *dst, const char __user *src, long count);
/* The length of the string at str with its terminator; count + 1 when no
 * terminator lies within count bytes (the first word is read whole); 0
 * on a fault. */
[[nodiscard]] long strnlen_user(const char __user *str, long count);

/* Copies kernel memory that may be unmapped: 0, or -EFAULT with nothing
 * taken on trust. */
[[nodiscard]] long probe_kernel_read(void *dst, const void *src, size_t size);
/* The length of the string copied (without its NUL), count when no NUL
 * came within count bytes, or -EFAULT. */
[[nodiscard]] long strncpy_from_user(char *dst, const char __user *src, long count);
}

/* The hardened check of the kernel buffer runs first (sizes the compiler
 * knows are checked by the compiler). */
[[nodiscard]] static __always_inline unsigned long copy_from_user(void *to,
								   const void __user *from,
								   unsigned long n)
{
	check_object_size(to, n, false);
	return _copy_from_user(to, from, n);
}

[[nodiscard]] static __always_inline unsigned long copy_to_user(void __user *to,
								 const void *from,
								 unsigned long n)
{
	check_object_size(from, n, true);
	return _copy_to_user(to, from, n);
}

/* Without the range check, for callers that made it; the _inatomic forms
 * are for callers inside pagefault_disable().  No zeroing. */
[[nodiscard]] static __always_inline unsigned long __copy_from_user(void *to,
								     const void __user *from,
								     unsigned long n)
{
	check_object_size(to, n, false);
	return raw_copy_from_user(to, from, n);
}

[[nodiscard]] static __always_inline unsigned long __copy_to_user(void __user *to,
								   const void *from,
								   unsigned long n)
{
	check_object_size(from, n, true);
	return raw_copy_to_user(to, from, n);
}

[[nodiscard]] static __always_inline unsigned long
__copy_from_user_inatomic(void *to, const void __user *from, unsigned long n)
{
	check_object_size(to, n, false);
	return raw_copy_from_user(to, from, n);
}

[[nodiscard]] static __always_inline unsigned long
__copy_to_user_inatomic(void __user *to, const void *from, unsigned long n)
{
	check_object_size(from, n, true);
	return raw_copy_to_user(to, from, n);
}

#endif
