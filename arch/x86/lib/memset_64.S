/* memset: fill n bytes at s with the byte c; returns s.
 * Arguments: %rdi = s, %esi = c (only its low byte counts), %rdx = n.
 *
 * Three bodies: memset_orig (registers only, any processor),
 * memset_rep_good (quadword string store) and memset_erms (one byte string
 * store).  None touches SSE state. */

	.text

/* The entry is a 5-byte jump that boot patching rewrites in place: into
 * no-operations (the rep_good body that follows runs) or into a jump to
 * memset_erms.  Until the patcher exists every processor takes the register
 * body, which is correct everywhere. */
	.p2align 4
	.globl memset
	.type memset, @function
	.globl __memset
	.type __memset, @function
memset:
__memset:
	.byte 0xe9
	.long memset_orig - 1f
1:
	.globl memset_rep_good
	.type memset_rep_good, @function
memset_rep_good:
	movq %rdi, %r9
	movzbl %sil, %eax
	movabsq $0x0101010101010101, %rcx
	imulq %rcx, %rax		/* the byte in every byte of %rax */
	movq %rdx, %rcx
	shrq $3, %rcx
	andl $7, %edx
	rep stosq
	movl %edx, %ecx
	rep stosb
	movq %r9, %rax
	ret
	.size memset_rep_good, . - memset_rep_good
	.size memset, . - memset
	.size __memset, . - __memset

	.p2align 4
	.globl memset_erms
	.type memset_erms, @function
memset_erms:
	movq %rdi, %r9
	movb %sil, %al
	movq %rdx, %rcx
	rep stosb
	movq %r9, %rax
	ret
	.size memset_erms, . - memset_erms

	.p2align 4
	.globl memset_orig
	.type memset_orig, @function
memset_orig:
	movq %rdi, %r10
	movzbl %sil, %ecx
	movabsq $0x0101010101010101, %rax
	imulq %rcx, %rax		/* the byte in every byte of %rax */

	movl %edi, %r9d
	andl $7, %r9d
	jnz .Lbad_alignment
.Lafter_bad_alignment:

	movq %rdx, %rcx
	shrq $6, %rcx
	jz .Lhandle_tail
.Lloop_64:
	decq %rcx
	movq %rax, 0*8(%rdi)
	movq %rax, 1*8(%rdi)
	movq %rax, 2*8(%rdi)
	movq %rax, 3*8(%rdi)
	movq %rax, 4*8(%rdi)
	movq %rax, 5*8(%rdi)
	movq %rax, 6*8(%rdi)
	movq %rax, 7*8(%rdi)
	leaq 64(%rdi), %rdi
	jnz .Lloop_64

.Lhandle_tail:
	movl %edx, %ecx
	andl $56, %ecx			/* whole quadwords below 64 bytes */
	jz .Lhandle_7
	shrl $3, %ecx
.Lloop_8:
	decl %ecx
	movq %rax, (%rdi)
	leaq 8(%rdi), %rdi
	jnz .Lloop_8

.Lhandle_7:
	andl $7, %edx
	jz .Lende
.Lloop_1:
	decl %edx
	movb %al, (%rdi)
	leaq 1(%rdi), %rdi
	jnz .Lloop_1

.Lende:
	movq %r10, %rax
	ret

/* Unaligned start: up to 7 bytes go byte by byte; otherwise one unaligned
 * quadword covers the head and the aligned loops start at the next 8-byte
 * boundary. */
.Lbad_alignment:
	cmpq $7, %rdx
	jbe .Lhandle_7
	movq %rax, (%rdi)
	movq $8, %r8
	subq %r9, %r8			/* bytes up to the boundary */
	addq %r8, %rdi
	subq %r8, %rdx
	jmp .Lafter_bad_alignment
	.size memset_orig, . - memset_orig

	.section .note.GNU-stack, "", @progbits
