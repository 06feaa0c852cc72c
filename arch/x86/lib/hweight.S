/* Software population count of a 32- and a 64-bit word.
 *
 * Argument in rdi, result in rax.  Unlike ordinary functions these keep
 * every other register, and so does the POPCNT instruction that boot-time
 * patching puts in place of their call sites: a call site may therefore
 * assume only rax (and the flags) change.
 *
 * The bit-parallel reduction: count pairs (w - ((w >> 1) & 0x55..)), then
 * nibbles ((w & 0x33..) + ((w >> 2) & 0x33..)), then bytes
 * ((w + (w >> 4)) & 0x0f..); a multiply by 0x0101.. sums the bytes into the
 * top byte. */

	.text

	.globl	__sw_hweight32
	.type	__sw_hweight32, @function
	.p2align 4
__sw_hweight32:
	pushq	%rdx
	movl	%edi, %eax
	movl	%eax, %edx
	shrl	%edx
	andl	$0x55555555, %edx
	subl	%edx, %eax
	movl	%eax, %edx
	shrl	$2, %eax
	andl	$0x33333333, %edx
	andl	$0x33333333, %eax
	addl	%edx, %eax
	movl	%eax, %edx
	shrl	$4, %edx
	addl	%edx, %eax
	andl	$0x0f0f0f0f, %eax
	imull	$0x01010101, %eax, %eax
	shrl	$24, %eax
	popq	%rdx
	ret
	.size	__sw_hweight32, . - __sw_hweight32

	.globl	__sw_hweight64
	.type	__sw_hweight64, @function
	.p2align 4
__sw_hweight64:
	pushq	%rdi
	pushq	%rdx
	movq	%rdi, %rdx
	shrq	%rdx
	movabsq	$0x5555555555555555, %rax
	andq	%rax, %rdx
	subq	%rdx, %rdi
	movabsq	$0x3333333333333333, %rax
	movq	%rdi, %rdx
	shrq	$2, %rdi
	andq	%rax, %rdx
	andq	%rax, %rdi
	addq	%rdx, %rdi
	movq	%rdi, %rdx
	shrq	$4, %rdx
	addq	%rdx, %rdi
	movabsq	$0x0f0f0f0f0f0f0f0f, %rax
	andq	%rax, %rdi
	movabsq	$0x0101010101010101, %rax
	imulq	%rax, %rdi
	shrq	$56, %rdi
	movq	%rdi, %rax
	popq	%rdx
	popq	%rdi
	ret
	.size	__sw_hweight64, . - __sw_hweight64

	.section .note.GNU-stack, "", @progbits
