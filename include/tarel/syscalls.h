/* Defining system calls.
 *
 *	SYSCALL_DEFINE3(sched_setscheduler, pid_t, pid, int, policy,
 *			struct sched_param __user *, param)
 *	{
 *		...
 *	}
 *
 * defines the body __do_sys_sched_setscheduler(pid, policy, param), an
 * ordinary C-linkage function other kernel code and tests may call, and
 * the table entries that unpack its arguments from the caller's registers
 * (asm/syscall_wrapper.h): __x64_sys_sched_setscheduler and
 * __ia32_sys_sched_setscheduler.  Every entry the tables name but no unit
 * defines is a weak alias of sys_ni_syscall (-ENOSYS, kernel/sys_ni.cc). */
#ifndef _TAREL_SYSCALLS_H
#define _TAREL_SYSCALLS_H

#include <tarel/compiler.h>
#include <tarel/types.h>

/* Functions entered from assembly or through the tables: C linkage, so
 * traces and symbol tables show their names. */
#define asmlinkage extern "C"

/* __MAP(n, m, t1, a1, ..., tn, an) is m(t1, a1), ..., m(tn, an). */
#define __MAP0(m, ...)
#define __MAP1(m, t, a, ...) m(t, a)
#define __MAP2(m, t, a, ...) m(t, a), __MAP1(m, __VA_ARGS__)
#define __MAP3(m, t, a, ...) m(t, a), __MAP2(m, __VA_ARGS__)
#define __MAP4(m, t, a, ...) m(t, a), __MAP3(m, __VA_ARGS__)
#define __MAP5(m, t, a, ...) m(t, a), __MAP4(m, __VA_ARGS__)
#define __MAP6(m, t, a, ...) m(t, a), __MAP5(m, __VA_ARGS__)
#define __MAP(n, ...) __MAP##n(__VA_ARGS__)

#define __SC_DECL(t, a) t a

#include <asm/syscall_wrapper.h>

#define SYSCALL_DEFINE1(name, ...) __SYSCALL_DEFINEx(1, _##name, __VA_ARGS__)
#define SYSCALL_DEFINE2(name, ...) __SYSCALL_DEFINEx(2, _##name, __VA_ARGS__)
#define SYSCALL_DEFINE3(name, ...) __SYSCALL_DEFINEx(3, _##name, __VA_ARGS__)
#define SYSCALL_DEFINE4(name, ...) __SYSCALL_DEFINEx(4, _##name, __VA_ARGS__)
#define SYSCALL_DEFINE5(name, ...) __SYSCALL_DEFINEx(5, _##name, __VA_ARGS__)
#define SYSCALL_DEFINE6(name, ...) __SYSCALL_DEFINEx(6, _##name, __VA_ARGS__)

struct pt_regs;

/* Every slot of the tables that no call fills, and every entry left out
 * of this configuration: -ENOSYS. */
asmlinkage long sys_ni_syscall(const struct pt_regs *regs);

#endif
