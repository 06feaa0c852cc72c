/* copy_page(to, from): copy one 4096-byte page.  %rdi = to, %rsi = from,
 * both page aligned.
 *
 * Two bodies: copy_page_regs (eight registers per 64-byte block, any
 * processor) and copy_page_rep (512 quadword string moves, for processors
 * whose string moves are fast, with or without enhanced fast strings).
 * None touches SSE state. */

	.text

/* The entry is a 5-byte jump that boot patching turns into no-operations on
 * processors with fast string moves, so that the string body that follows
 * runs.  Until the patcher exists every processor takes the register body,
 * which is correct everywhere. */
	.p2align 4
	.globl copy_page
	.type copy_page, @function
copy_page:
	.byte 0xe9
	.long copy_page_regs - 1f
1:
	.globl copy_page_rep
	.type copy_page_rep, @function
copy_page_rep:
	movl $4096/8, %ecx
	rep movsq
	ret
	.size copy_page_rep, . - copy_page_rep
	.size copy_page, . - copy_page

	.p2align 4
	.globl copy_page_regs
	.type copy_page_regs, @function
copy_page_regs:
	/* Eight data registers: two of them are callee-saved. */
	subq $2*8, %rsp
	movq %rbx, 0*8(%rsp)
	movq %r12, 1*8(%rsp)

	/* The first 59 blocks prefetch the line five blocks (320 bytes)
	 * ahead; the last five run without, so that nothing beyond the source
	 * page is read. */
	movl $(4096/64) - 5, %ecx
	.p2align 4
.Lloop_prefetch:
	prefetcht0 5*64(%rsi)
	movq 0*8(%rsi), %rax
	movq 1*8(%rsi), %rbx
	movq 2*8(%rsi), %rdx
	movq 3*8(%rsi), %r8
	movq 4*8(%rsi), %r9
	movq 5*8(%rsi), %r10
	movq 6*8(%rsi), %r11
	movq 7*8(%rsi), %r12
	movq %rax, 0*8(%rdi)
	movq %rbx, 1*8(%rdi)
	movq %rdx, 2*8(%rdi)
	movq %r8, 3*8(%rdi)
	movq %r9, 4*8(%rdi)
	movq %r10, 5*8(%rdi)
	movq %r11, 6*8(%rdi)
	movq %r12, 7*8(%rdi)
	leaq 64(%rsi), %rsi
	leaq 64(%rdi), %rdi
	decl %ecx
	jnz .Lloop_prefetch

	movl $5, %ecx
	.p2align 4
.Lloop_last:
	movq 0*8(%rsi), %rax
	movq 1*8(%rsi), %rbx
	movq 2*8(%rsi), %rdx
	movq 3*8(%rsi), %r8
	movq 4*8(%rsi), %r9
	movq 5*8(%rsi), %r10
	movq 6*8(%rsi), %r11
	movq 7*8(%rsi), %r12
	movq %rax, 0*8(%rdi)
	movq %rbx, 1*8(%rdi)
	movq %rdx, 2*8(%rdi)
	movq %r8, 3*8(%rdi)
	movq %r9, 4*8(%rdi)
	movq %r10, 5*8(%rdi)
	movq %r11, 6*8(%rdi)
	movq %r12, 7*8(%rdi)
	leaq 64(%rsi), %rsi
	leaq 64(%rdi), %rdi
	decl %ecx
	jnz .Lloop_last

	movq 0*8(%rsp), %rbx
	movq 1*8(%rsp), %r12
	addq $2*8, %rsp
	ret
	.size copy_page_regs, . - copy_page_regs

	.section .note.GNU-stack, "", @progbits
