/* memmove: copy count bytes from src to dest, correct for any overlap;
 * returns dest.  Arguments: %rdi = dest, %rsi = src, %rdx = count.
 *
 * memmove_orig uses register copies, with a quadword string move for large
 * copies whose source and destination share their low address byte;
 * memmove_erms differs only in that forward copies of 32 bytes and more are
 * one byte string move, for processors with enhanced fast strings.  String
 * moves run downwards only for the quadword form: the byte form is fast
 * only upwards.  None touches SSE state. */

	.text

/* The entry is a 5-byte jump that boot patching can rewrite into a jump to
 * memmove_erms.  Until the patcher exists every processor takes
 * memmove_orig, which is correct everywhere. */
	.p2align 4
	.globl memmove
	.type memmove, @function
	.globl __memmove
	.type __memmove, @function
memmove:
__memmove:
	.byte 0xe9
	.long memmove_orig - 1f
1:
	.size memmove, . - memmove
	.size __memmove, . - __memmove

/* Forward copies of 32 bytes and more are one byte string move; every other
 * case (short, or overlapping with dest above src) is memmove_orig's, which
 * repeats the same direction test. */
	.p2align 4
	.globl memmove_erms
	.type memmove_erms, @function
memmove_erms:
	cmpq $0x20, %rdx
	jb memmove_orig
	cmpq %rdi, %rsi
	jge 1f
	leaq (%rsi, %rdx), %r8
	cmpq %rdi, %r8
	jg memmove_orig
1:
	movq %rdi, %rax
	movq %rdx, %rcx
	rep movsb
	ret
	.size memmove_erms, . - memmove_erms

	.p2align 4
	.globl memmove_orig
	.type memmove_orig, @function
memmove_orig:
	movq %rdi, %rax
	cmpq $0x20, %rdx
	jb .Lhandle_tail

	/* Forward when src >= dest, or when the source ends at or below dest
	 * (no overlap); otherwise dest lies inside the source above src and
	 * the copy must run from the end. */
	cmpq %rdi, %rsi
	jge .Lforward
	leaq (%rsi, %rdx), %r8
	cmpq %rdi, %r8
	jg .Lbackward

.Lforward:
	/* Quadword string moves pay a start-up cost that only large copies
	 * with matching low address bytes repay. */
	cmpq $680, %rdx
	jb .Lforward_regs
	cmpb %dil, %sil
	je .Lforward_string

.Lforward_regs:
	/* %rdx is kept 32 below the bytes left; the borrow of the decrement
	 * ends the loop after the last whole 32-byte block. */
	subq $0x20, %rdx
.Lforward_loop:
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
	jae .Lforward_loop
	addl $0x20, %edx		/* 0-31 bytes left, upper half cleared */
	jmp .Lhandle_tail

	/* The last 8 source bytes are loaded before the move, which may
	 * overwrite them, and stored last: they cover the count % 8 bytes
	 * that the quadword move leaves. */
.Lforward_string:
	movq -8(%rsi, %rdx), %r11
	leaq -8(%rdi, %rdx), %r10
	movq %rdx, %rcx
	shrq $3, %rcx
	rep movsq
	movq %r11, (%r10)
	ret

.Lbackward:
	cmpq $680, %rdx
	jb .Lbackward_regs
	cmpb %dil, %sil
	je .Lbackward_string

.Lbackward_regs:
	addq %rdx, %rsi
	addq %rdx, %rdi
	subq $0x20, %rdx
.Lbackward_loop:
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
	jae .Lbackward_loop
	addl $0x20, %edx
	/* What is left lies at the start. */
	subq %rdx, %rsi
	subq %rdx, %rdi
	jmp .Lhandle_tail

	/* Downward quadword move from the last quadword; the first 8 source
	 * bytes, saved before the move can overwrite them, cover the count % 8
	 * bytes at the start.  The direction flag is cleared at once: the
	 * calling convention requires it clear. */
.Lbackward_string:
	movq (%rsi), %r11
	movq %rdi, %r10
	leaq -8(%rsi, %rdx), %rsi
	leaq -8(%rdi, %rdx), %rdi
	movq %rdx, %rcx
	shrq $3, %rcx
	std
	rep movsq
	cld
	movq %r11, (%r10)
	ret

/* 0-31 bytes at %rsi/%rdi, count in %rdx.  Every load of a size class comes
 * before its first store, so overlapping head and tail moves are right for
 * any overlap. */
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
	movl (%rsi), %r8d
	movl -4(%rsi, %rdx), %r9d
	movl %r8d, (%rdi)
	movl %r9d, -4(%rdi, %rdx)
	ret
.Lless_4bytes:
	cmpl $2, %edx
	jb .Lless_2bytes
	movw (%rsi), %r8w
	movw -2(%rsi, %rdx), %r9w
	movw %r8w, (%rdi)
	movw %r9w, -2(%rdi, %rdx)
	ret
.Lless_2bytes:
	testl %edx, %edx
	jz .Lend
	movb (%rsi), %r8b
	movb %r8b, (%rdi)
.Lend:
	ret
	.size memmove_orig, . - memmove_orig

	.section .note.GNU-stack, "", @progbits
