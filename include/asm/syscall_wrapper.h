/* How a system call's entry functions unpack its arguments from the
 * caller's register frame.
 *
 * Every table entry takes the saved frame (pt_regs) and returns the value
 * for the caller's rax.  SYSCALL_DEFINEn(name, ...) makes, around one
 * body __do_sys_<name>:
 *   __x64_sys_<name>   for 64-bit callers: di, si, dx, r10, r8, r9;
 *   __ia32_sys_<name>  for 32-bit callers: bx, cx, dx, si, di, bp, each
 *                      taken as its low 32 bits.
 * Each value is converted to the parameter's type, so a 32-bit parameter
 * takes the low half of its register.  A call without arguments has one
 * function under both names.  COMPAT_SYSCALL_DEFINEn makes the entries
 * of a body written for 32-bit user structures: __ia32_compat_sys_<name>
 * (32-bit registers) and __x32_compat_sys_<name> (x32 callers, 64-bit
 * registers). */
#ifndef _ASM_X86_SYSCALL_WRAPPER_H
#define _ASM_X86_SYSCALL_WRAPPER_H

#include <asm/ptrace.h>
#include <tarel/compiler.h>

/* One argument from a register word. */
template <typename T>
static __always_inline T __sc_arg(unsigned long word)
{
	static_assert(sizeof(T) <= sizeof(long), "a system-call argument fits a register");
	return (T)word;
}

#define __SC_X64_ARGS1(t1, a1) __sc_arg<t1>(regs->di)
#define __SC_X64_ARGS2(t1, a1, t2, a2) __SC_X64_ARGS1(t1, a1), __sc_arg<t2>(regs->si)
#define __SC_X64_ARGS3(t1, a1, t2, a2, t3, a3)                                   \
	__SC_X64_ARGS2(t1, a1, t2, a2), __sc_arg<t3>(regs->dx)
#define __SC_X64_ARGS4(t1, a1, t2, a2, t3, a3, t4, a4)                           \
	__SC_X64_ARGS3(t1, a1, t2, a2, t3, a3), __sc_arg<t4>(regs->r10)
#define __SC_X64_ARGS5(t1, a1, t2, a2, t3, a3, t4, a4, t5, a5)                   \
	__SC_X64_ARGS4(t1, a1, t2, a2, t3, a3, t4, a4), __sc_arg<t5>(regs->r8)
#define __SC_X64_ARGS6(t1, a1, t2, a2, t3, a3, t4, a4, t5, a5, t6, a6)           \
	__SC_X64_ARGS5(t1, a1, t2, a2, t3, a3, t4, a4, t5, a5), __sc_arg<t6>(regs->r9)

#define __SC_IA32_ARG(t, reg) __sc_arg<t>((unsigned int)regs->reg)
#define __SC_IA32_ARGS1(t1, a1) __SC_IA32_ARG(t1, bx)
#define __SC_IA32_ARGS2(t1, a1, t2, a2) __SC_IA32_ARGS1(t1, a1), __SC_IA32_ARG(t2, cx)
#define __SC_IA32_ARGS3(t1, a1, t2, a2, t3, a3)                                  \
	__SC_IA32_ARGS2(t1, a1, t2, a2), __SC_IA32_ARG(t3, dx)
#define __SC_IA32_ARGS4(t1, a1, t2, a2, t3, a3, t4, a4)                          \
	__SC_IA32_ARGS3(t1, a1, t2, a2, t3, a3), __SC_IA32_ARG(t4, si)
#define __SC_IA32_ARGS5(t1, a1, t2, a2, t3, a3, t4, a4, t5, a5)                  \
	__SC_IA32_ARGS4(t1, a1, t2, a2, t3, a3, t4, a4), __SC_IA32_ARG(t5, di)
#define __SC_IA32_ARGS6(t1, a1, t2, a2, t3, a3, t4, a4, t5, a5, t6, a6)          \
	__SC_IA32_ARGS5(t1, a1, t2, a2, t3, a3, t4, a4, t5, a5), __SC_IA32_ARG(t6, bp)

/* Two entries of one body: the first reads the 64-bit registers, the
 * second the 32-bit ones; then the body's head. */
#define __SYSCALL_ENTRIES(x, body, entry64, entry32, ...)                        \
	extern "C" {                                                             \
	long body(__MAP(x, __SC_DECL, __VA_ARGS__));                             \
	long entry64(const struct pt_regs *regs);                                \
	long entry32(const struct pt_regs *regs);                                \
	}                                                                        \
	long entry64(const struct pt_regs *regs)                                 \
	{                                                                        \
		return body(__SC_X64_ARGS##x(__VA_ARGS__));                      \
	}                                                                        \
	long entry32(const struct pt_regs *regs)                                 \
	{                                                                        \
		return body(__SC_IA32_ARGS##x(__VA_ARGS__));                     \
	}                                                                        \
	extern "C" long body(__MAP(x, __SC_DECL, __VA_ARGS__))

#define __SYSCALL_DEFINEx(x, name, ...)                                          \
	__SYSCALL_ENTRIES(x, __do_sys##name, __x64_sys##name, __ia32_sys##name, __VA_ARGS__)

#define __COMPAT_SYSCALL_DEFINEx(x, name, ...)                                   \
	__SYSCALL_ENTRIES(x, __do_compat_sys##name, __x32_compat_sys##name,      \
			  __ia32_compat_sys##name, __VA_ARGS__)

/* Without arguments: one function, two names. */
#define __SYSCALL_DEFINE0(entry, other)                                          \
	extern "C" {                                                             \
	long entry(const struct pt_regs *__unused);                              \
	long other(const struct pt_regs *__unused) __attribute__((__alias__(#entry)));\
	}                                                                        \
	extern "C" long entry(const struct pt_regs *__unused)

#define SYSCALL_DEFINE0(sname) __SYSCALL_DEFINE0(__x64_sys_##sname, __ia32_sys_##sname)
#define COMPAT_SYSCALL_DEFINE0(sname)                                            \
	__SYSCALL_DEFINE0(__ia32_compat_sys_##sname, __x32_compat_sys_##sname)

#endif
