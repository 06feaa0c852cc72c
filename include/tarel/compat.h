/* 32-bit user types and the definition of system calls whose bodies read
 * or write 32-bit user structures.
 *
 *	COMPAT_SYSCALL_DEFINE2(foo, compat_uptr_t, uptr, compat_ulong_t, n)
 *	{
 *		...
 *	}
 *
 * defines the body __do_compat_sys_foo and its entries
 * __ia32_compat_sys_foo (32-bit callers) and __x32_compat_sys_foo (x32
 * callers), asm/syscall_wrapper.h. */
#ifndef _TAREL_COMPAT_H
#define _TAREL_COMPAT_H

#include <tarel/syscalls.h>
#include <tarel/types.h>

typedef u32 compat_uptr_t;
typedef s32 compat_long_t;
typedef u32 compat_ulong_t;
typedef s32 compat_int_t;
typedef u32 compat_uint_t;
typedef u32 compat_size_t;
typedef s32 compat_ssize_t;
typedef s32 compat_time_t;
typedef s32 compat_clock_t;
typedef s32 compat_pid_t;
typedef s32 compat_off_t;
typedef s64 compat_loff_t;
typedef s32 compat_timer_t;
typedef s32 compat_clockid_t;

/* A 32-bit program's user segment (readv, writev). */
struct compat_iovec {
	compat_uptr_t iov_base;
	compat_size_t iov_len;
};
static_assert(sizeof(struct compat_iovec) == 8, "compat_iovec layout");

/* A 32-bit user pointer as a kernel's view of it (zero-extended). */
static inline void __user *compat_ptr(compat_uptr_t uptr)
{
	return (void __user *)(unsigned long)uptr;
}

static inline compat_uptr_t ptr_to_compat(void __user *uptr)
{
	return (u32)(unsigned long)uptr;
}

#define COMPAT_SYSCALL_DEFINE1(name, ...) __COMPAT_SYSCALL_DEFINEx(1, _##name, __VA_ARGS__)
#define COMPAT_SYSCALL_DEFINE2(name, ...) __COMPAT_SYSCALL_DEFINEx(2, _##name, __VA_ARGS__)
#define COMPAT_SYSCALL_DEFINE3(name, ...) __COMPAT_SYSCALL_DEFINEx(3, _##name, __VA_ARGS__)
#define COMPAT_SYSCALL_DEFINE4(name, ...) __COMPAT_SYSCALL_DEFINEx(4, _##name, __VA_ARGS__)
#define COMPAT_SYSCALL_DEFINE5(name, ...) __COMPAT_SYSCALL_DEFINEx(5, _##name, __VA_ARGS__)
#define COMPAT_SYSCALL_DEFINE6(name, ...) __COMPAT_SYSCALL_DEFINEx(6, _##name, __VA_ARGS__)

#endif
