/* memcpy: copy len bytes from src to dst (regions must not overlap);
 * returns dst.  Arguments: %rdi = dst, %rsi = src, %rdx = len.
 *
 * Three bodies: memcpy_orig (registers only, any processor),
 * memcpy_rep_good (quadword string move, for processors whose string moves
 * are fast) and memcpy_erms (one byte string move, for processors with
 * enhanced fast strings).  None touches SSE state. */

	.text

/* The entry is a 5-byte jump so that boot patching can rewrite it in place:
 * into no-operations (the rep_good body that follows runs) or into a jump to
 * memcpy_erms.  Until the patcher exists every processor takes the register
 * body, which is correct everywhere. */
	.p2align 4
	.globl memcpy
	.type memcpy, @function
	.globl __memcpy
	.type __memcpy, @function
memcpy:
__memcpy:
	.byte 0xe9
	.long memcpy_orig - 1f
1:
	.globl memcpy_rep_good
	.type memcpy_rep_good, @function
memcpy_rep_good:
	movq %rdi, %rax
	movq %rdx, %rcx
	shrq $3, %rcx
	andl $7, %edx
	rep movsq
	movl %edx, %ecx
	rep movsb
	ret
	.size memcpy_rep_good, . - memcpy_rep_good
	.size memcpy, . - memcpy
	.size __memcpy, . - __memcpy

	.p2align 4
	.globl memcpy_erms
	.type memcpy_erms, @function
memcpy_erms:
	movq %rdi, %rax
	movq %rdx, %rcx
	rep movsb
	ret
	.size memcpy_erms, . - memcpy_erms

	.p2align 4
	.globl memcpy_orig
	.type memcpy_orig, @function
memcpy_orig:
	movq %rdi, %rax
	cmpq $0x20, %rdx
	jb .Lhandle_tail

	/* A store whose address matches a later load in its low 12 bits may
	 * be taken for that load's source and stall it.  Copying from the
	 * side whose low byte is larger keeps loads ahead of such stores. */
	cmpb %dil, %sil
	jl .Lcopy_backward

	/* %rdx is kept 32 below the bytes left, so that the borrow of the
	 * decrement ends the loop after the last whole 32-byte block. */
	subq $0x20, %rdx
.Lcopy_forward_loop:
	subq $0x20, %rdx
	movq 0*8(%rsi), %r8
	movq 1*8(%rsi), %r9
	movq 2*8(%rsi), %r10
	movq 3*8(%rsi), %r11
	leaq 4*8(%rsi), %rsi
	movq %r8, 0*8(%rdi)
	movq %r9, 1*8(%rdi)
	movq %r10, 2*8(%rdi)
	movq %r11, 3*8(%rdi)
	leaq 4*8(%rdi), %rdi
	jae .Lcopy_forward_loop
	addl $0x20, %edx		/* 0-31 bytes left, upper half cleared */
	jmp .Lhandle_tail

.Lcopy_backward:
	addq %rdx, %rsi
	addq %rdx, %rdi
	subq $0x20, %rdx
.Lcopy_backward_loop:
	subq $0x20, %rdx
	movq -1*8(%rsi), %r8
	movq -2*8(%rsi), %r9
	movq -3*8(%rsi), %r10
	movq -4*8(%rsi), %r11
	leaq -4*8(%rsi), %rsi
	movq %r8, -1*8(%rdi)
	movq %r9, -2*8(%rdi)
	movq %r10, -3*8(%rdi)
	movq %r11, -4*8(%rdi)
	leaq -4*8(%rdi), %rdi
	jae .Lcopy_backward_loop
	addl $0x20, %edx
	/* What is left lies at the start. */
	subq %rdx, %rsi
	subq %rdx, %rdi

/* 0-31 bytes at %rsi/%rdi, count in %rdx.  Overlapping head and tail moves
 * avoid a loop; every load comes before the first store, so the tail is
 * right for any overlap. */
.Lhandle_tail:
	cmpl $16, %edx
	jb .Lless_16bytes
	movq 0*8(%rsi), %r8
	movq 1*8(%rsi), %r9
	movq -2*8(%rsi, %rdx), %r10
	movq -1*8(%rsi, %rdx), %r11
	movq %r8, 0*8(%rdi)
	movq %r9, 1*8(%rdi)
	movq %r10, -2*8(%rdi, %rdx)
	movq %r11, -1*8(%rdi, %rdx)
	ret
.Lless_16bytes:
	cmpl $8, %edx
	jb .Lless_8bytes
	movq 0*8(%rsi), %r8
	movq -1*8(%rsi, %rdx), %r9
	movq %r8, 0*8(%rdi)
	movq %r9, -1*8(%rdi, %rdx)
	ret
.Lless_8bytes:
	cmpl $4, %edx
	jb .Lless_4bytes
	movl (%rsi), %ecx
	movl -4(%rsi, %rdx), %r8d
	movl %ecx, (%rdi)
	movl %r8d, -4(%rdi, %rdx)
	ret
.Lless_4bytes:
	testl %edx, %edx
	jz .Lend
	movzbl (%rsi), %ecx
	cmpl $1, %edx
	je .Lstore_1byte
	movzbl 1(%rsi), %r8d
	movzbl -1(%rsi, %rdx), %r9d
	movb %r8b, 1(%rdi)
	movb %r9b, -1(%rdi, %rdx)
.Lstore_1byte:
	movb %cl, (%rdi)
.Lend:
	ret
	.size memcpy_orig, . - memcpy_orig

	.section .note.GNU-stack, "", @progbits
