/* Assembly helpers shared by C++ inline assembly and .S files: exception
 * table entries, and the address limit for the user-access routines.
 *
 * An entry is three 32-bit displacements, each relative to its own field:
 * the instruction that may fault, where to resume, and the handler that
 * repairs the frame (see asm/extable.h).  Relative fields keep the table
 * position-independent and half the size of absolute addresses. */
#ifndef _ASM_X86_ASM_H
#define _ASM_X86_ASM_H

#ifdef __ASSEMBLY__

.macro _ASM_EXTABLE_HANDLE from:req, to:req, handler:req
	.pushsection "__ex_table", "a"
	.balign 4
	.long (\from) - .
	.long (\to) - .
	.long (\handler) - .
	.popsection
.endm

#define _ASM_EXTABLE(from, to) _ASM_EXTABLE_HANDLE from, to, ex_handler_default
#define _ASM_EXTABLE_FAULT(from, to) _ASM_EXTABLE_HANDLE from, to, ex_handler_fault
#define _ASM_EXTABLE_EX(from, to) _ASM_EXTABLE_HANDLE from, to, ex_handler_ext
#define _ASM_EXTABLE_REFCOUNT(from, to) _ASM_EXTABLE_HANDLE from, to, ex_handler_refcount

#include <asm/percpu.h>

/* \reg = the current task's address limit (thread.addr_limit, at the
 * offset task_addr_limit_offset holds).  A host test process has no GS
 * base: its main thread's task is the plain variable. */
.macro ASM_ADDR_LIMIT reg:req
#ifdef TAREL_HOSTED
	movq	current_task(%rip), \reg
#else
	movq	PER_CPU_VAR(current_task), \reg
#endif
	addq	task_addr_limit_offset(%rip), \reg
	movq	(\reg), \reg
.endm

#else

#define _ASM_EXTABLE_HANDLE(from, to, handler)                                   \
	" .pushsection \"__ex_table\",\"a\"\n"                                  \
	" .balign 4\n"                                                          \
	" .long (" #from ") - .\n"                                              \
	" .long (" #to ") - .\n"                                                \
	" .long (" #handler ") - .\n"                                           \
	" .popsection\n"

/* Resume at the fix-up. */
#define _ASM_EXTABLE(from, to) _ASM_EXTABLE_HANDLE(from, to, ex_handler_default)
/* Resume at the fix-up with the trap number in %rax. */
#define _ASM_EXTABLE_FAULT(from, to) _ASM_EXTABLE_HANDLE(from, to, ex_handler_fault)
/* Resume at the fix-up and record the failure in the thread. */
#define _ASM_EXTABLE_EX(from, to) _ASM_EXTABLE_HANDLE(from, to, ex_handler_ext)
/* Saturate the reference count whose address is in %rcx. */
#define _ASM_EXTABLE_REFCOUNT(from, to) _ASM_EXTABLE_HANDLE(from, to, ex_handler_refcount)

#endif

#endif
