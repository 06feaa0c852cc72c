/* csum_partial_copy_generic(src, dst, len, sum, src_err_ptr, dst_err_ptr):
 * copies len bytes and returns their Internet-checksum partial sum added to
 * sum.  %rdi = src, %rsi = dst, %edx = len, %ecx = sum, %r8 = source error
 * pointer, %r9 = destination error pointer.
 *
 * Each word is loaded once for both the copy and the sum.  64-byte blocks
 * and then single quadwords are added with the carry chained through the
 * loop (lea, dec and prefetch leave it alone) and added back at the end;
 * the sum is folded to 32 bits before the 16-bit words and the last byte.
 *
 * Every load and store has an exception-table entry: a faulting load ends
 * the copy and stores -EFAULT through the source error pointer, a faulting
 * store through the destination one (each only when not NULL). */
#include <asm/asm.h>

#define EFAULT 14

.macro source
10:
	_ASM_EXTABLE(10b, .Lbad_source)
.endm

.macro dest
20:
	_ASM_EXTABLE(20b, .Lbad_dest)
.endm

	.text
	.p2align 4
	.globl csum_partial_copy_generic
	.type csum_partial_copy_generic, @function
csum_partial_copy_generic:
	pushq %rbx
	movl %ecx, %eax
	testl %edx, %edx
	jle .Lende
	movl %edx, %r10d

	movl %edx, %ecx
	shrl $6, %ecx
	jz .Lquadwords
	clc
	.p2align 4
.Lblocks:
	prefetcht0 5*64(%rdi)
	source
	movq 0(%rdi), %rbx
	adcq %rbx, %rax
	dest
	movq %rbx, 0(%rsi)
	source
	movq 8(%rdi), %rbx
	adcq %rbx, %rax
	dest
	movq %rbx, 8(%rsi)
	source
	movq 16(%rdi), %rbx
	adcq %rbx, %rax
	dest
	movq %rbx, 16(%rsi)
	source
	movq 24(%rdi), %rbx
	adcq %rbx, %rax
	dest
	movq %rbx, 24(%rsi)
	source
	movq 32(%rdi), %rbx
	adcq %rbx, %rax
	dest
	movq %rbx, 32(%rsi)
	source
	movq 40(%rdi), %rbx
	adcq %rbx, %rax
	dest
	movq %rbx, 40(%rsi)
	source
	movq 48(%rdi), %rbx
	adcq %rbx, %rax
	dest
	movq %rbx, 48(%rsi)
	source
	movq 56(%rdi), %rbx
	adcq %rbx, %rax
	dest
	movq %rbx, 56(%rsi)
	leaq 64(%rdi), %rdi
	leaq 64(%rsi), %rsi
	decl %ecx
	jnz .Lblocks
	adcq $0, %rax

.Lquadwords:
	movl %r10d, %ecx
	andl $63, %ecx
	shrl $3, %ecx
	jz .Lfold
	clc
.Lquadword_loop:
	source
	movq (%rdi), %rbx
	adcq %rbx, %rax
	dest
	movq %rbx, (%rsi)
	leaq 8(%rdi), %rdi
	leaq 8(%rsi), %rsi
	decl %ecx
	jnz .Lquadword_loop
	adcq $0, %rax

.Lfold:
	movq %rax, %rbx
	shrq $32, %rbx
	addl %ebx, %eax
	adcl $0, %eax

	movl %r10d, %ecx
	andl $7, %ecx
	shrl $1, %ecx
	jz .Lodd_byte
.Lword_loop:
	source
	movzwl (%rdi), %ebx
	addl %ebx, %eax
	adcl $0, %eax
	dest
	movw %bx, (%rsi)
	leaq 2(%rdi), %rdi
	leaq 2(%rsi), %rsi
	decl %ecx
	jnz .Lword_loop

.Lodd_byte:
	testl $1, %r10d
	jz .Lende
	source
	movzbl (%rdi), %ebx
	dest
	movb %bl, (%rsi)
	addl %ebx, %eax
	adcl $0, %eax

.Lende:
	popq %rbx
	ret

.Lbad_source:
	testq %r8, %r8
	jz .Lende
	movl $-EFAULT, (%r8)
	jmp .Lende

.Lbad_dest:
	testq %r9, %r9
	jz .Lende
	movl $-EFAULT, (%r9)
	jmp .Lende
	.size csum_partial_copy_generic, . - csum_partial_copy_generic

	.section .note.GNU-stack, "", @progbits
