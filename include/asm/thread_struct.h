/* The per-thread processor state inside task_struct. */
#ifndef _ASM_X86_THREAD_STRUCT_H
#define _ASM_X86_THREAD_STRUCT_H

#include <asm/desc.h>
#include <asm/fpu/types.h>
#include <tarel/types.h>

struct perf_event;

#define GDT_ENTRY_TLS_ENTRIES 3

struct thread_struct {
	struct desc_struct tls_array[GDT_ENTRY_TLS_ENTRIES];
	/* The kernel stack pointer while switched out: it points at the
	 * task's inactive_task_frame. */
	unsigned long sp;
	unsigned short es;
	unsigned short ds;
	unsigned short fsindex;
	unsigned short gsindex;
	unsigned long fsbase;
	unsigned long gsbase;
	struct perf_event *ptrace_bps[4];
	unsigned long debugreg6;
	unsigned long ptrace_dr7;
	unsigned long cr2;
	unsigned long trap_nr;
	unsigned long error_code;
	unsigned long *io_bitmap_ptr;
	unsigned long iopl;
	unsigned int io_bitmap_max;
	unsigned long addr_limit;
	unsigned int sig_on_uaccess_err : 1;
	unsigned int uaccess_err : 1;
	/* Must stay last: the task is allocated only up to the part of the
	 * register image this machine uses (arch_task_struct_size). */
	struct fpu fpu;
};

#define INIT_THREAD { .sp = 0, .addr_limit = 0x7ffffffff000UL, .fpu = { .last_cpu = ~0U } }

#endif
