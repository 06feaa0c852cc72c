/* The system-call tables and what the dispatchers need of them. */
#ifndef _ASM_X86_SYSCALL_H
#define _ASM_X86_SYSCALL_H

#include <tarel/compiler.h>

struct pt_regs;

/* A table entry: the caller's frame in, the value for its rax out. */
typedef long (*sys_call_ptr_t)(const struct pt_regs *);

#define __NR_syscall_max 547
#define NR_syscalls (__NR_syscall_max + 1)
#define __NR_ia32_syscall_max 386
#define IA32_NR_syscalls (__NR_ia32_syscall_max + 1)
/* The highest native 64-bit slot; 512 and up are the x32 variants. */
#define __NR_x64_max 511
/* Bit 30 of an x32 caller's number. */
#define __X32_SYSCALL_BIT 0x40000000UL

extern "C" {
extern const sys_call_ptr_t sys_call_table[NR_syscalls];
extern const sys_call_ptr_t ia32_sys_call_table[IA32_NR_syscalls];
}

#endif
