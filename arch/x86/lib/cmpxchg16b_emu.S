/* this_cpu_cmpxchg16b_emu: the per-CPU 16-byte compare-and-exchange on
 * processors without CMPXCHG16B, patched in at the call sites.  Atomic
 * with respect to this processor only (interrupts off), which is all a
 * per-CPU operation needs.
 *
 * In:  %rsi  per-CPU offset of the 16-byte location
 *      %rax, %rdx  the expected low and high halves
 *      %rbx, %rcx  the new low and high halves
 * Out: %al   1 when the location held the expected value (and now holds
 *            the new one), 0 otherwise
 */
#if __has_include(<asm/percpu.h>)
#include <asm/percpu.h>
#endif
#ifndef PER_CPU_VAR
/* Per-CPU variables still plain variables of the image. */
#define PER_CPU_VAR(var) var
#endif

	.text
	.globl this_cpu_cmpxchg16b_emu
	.type this_cpu_cmpxchg16b_emu, @function
	.p2align 4
this_cpu_cmpxchg16b_emu:
	pushfq
	cli

	cmpq	PER_CPU_VAR((%rsi)), %rax
	jne	.Lnot_same
	cmpq	PER_CPU_VAR(8(%rsi)), %rdx
	jne	.Lnot_same

	movq	%rbx, PER_CPU_VAR((%rsi))
	movq	%rcx, PER_CPU_VAR(8(%rsi))

	popfq
	mov	$1, %al
	ret

.Lnot_same:
	popfq
	xor	%al, %al
	ret
	.size this_cpu_cmpxchg16b_emu, . - this_cpu_cmpxchg16b_emu

	.section ".note.GNU-stack", "", @progbits
