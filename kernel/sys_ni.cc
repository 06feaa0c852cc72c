/* The system call that is not there, and the entries that stand for it.
 *
 * Every entry the system-call tables name is defined here as a weak alias
 * of sys_ni_syscall: a unit that defines the call (SYSCALL_DEFINEn and
 * friends) replaces it at link time, and a call this configuration leaves
 * out answers -ENOSYS. */
#include <tarel/errno.h>
#include <tarel/syscalls.h>

asmlinkage long sys_ni_syscall(const struct pt_regs *regs)
{
	return -ENOSYS;
}

#define __SYSCALL_WEAK(sym) ".weak " #sym "\n\t.type " #sym ", @function\n\t.set " #sym ", sys_ni_syscall\n\t"
#define __SYSCALL_64(nr, sym) __SYSCALL_WEAK(sym)
#define __SYSCALL_I386(nr, sym) __SYSCALL_WEAK(sym)
__asm__(
#include "../arch/x86/entry/syscalls/syscall_list.h"
);
