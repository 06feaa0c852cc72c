/* The user block copies: copy_user_generic_unrolled,
 * copy_user_generic_string, copy_user_enhanced_fast_string and
 * __copy_user_nocache.
 *
 * %rdi = destination, %rsi = source, %edx = length (32 bits); %eax returns
 * the bytes not copied.  Each routine opens the user-access window first
 * and closes it before returning.  None checks the range: the callers did.
 *
 * The fast paths keep no per-byte bookkeeping.  A fault resumes at a fix-up
 * that counts what is left from the start of the unit that faulted (the
 * alignment bytes, the 64-byte block, the word, the string move's count)
 * and hands the rest, with the source and destination at that point, to
 * copy_user_handle_tail: it retries one byte at a time and stops at the
 * first byte that cannot be read or written, so the count returned is
 * exact to the byte, and it closes the window. */
#include <asm/asm.h>
#include <asm/smap.h>

/* Copies single bytes until the destination is 8-byte aligned, taking
 * them from %edx.  A fault hands the alignment bytes still to do plus the
 * rest to the tail. */
.macro ALIGN_DESTINATION
	movl	%edi, %ecx
	andl	$7, %ecx
	jz	.Laligned\@
	subl	$8, %ecx
	negl	%ecx
	subl	%ecx, %edx
.Lalign_load\@:
	movb	(%rsi), %al
.Lalign_store\@:
	movb	%al, (%rdi)
	incq	%rsi
	incq	%rdi
	decl	%ecx
	jnz	.Lalign_load\@
	jmp	.Laligned\@
.Lalign_fault\@:
	addl	%ecx, %edx
	jmp	copy_user_handle_tail
	_ASM_EXTABLE(.Lalign_load\@, .Lalign_fault\@)
	_ASM_EXTABLE(.Lalign_store\@, .Lalign_fault\@)
.Laligned\@:
.endm

/* One 64-byte block: four loads then four stores, twice, with \store
 * (movq, or movnti for non-temporal stores).  A fault in it resumes at
 * \fault with the block still to copy. */
.macro COPY_BLOCK64 store:req, fault:req
.Lb0\@:	movq	(%rsi), %r8
.Lb1\@:	movq	1*8(%rsi), %r9
.Lb2\@:	movq	2*8(%rsi), %r10
.Lb3\@:	movq	3*8(%rsi), %r11
.Lb4\@:	\store	%r8, (%rdi)
.Lb5\@:	\store	%r9, 1*8(%rdi)
.Lb6\@:	\store	%r10, 2*8(%rdi)
.Lb7\@:	\store	%r11, 3*8(%rdi)
.Lb8\@:	movq	4*8(%rsi), %r8
.Lb9\@:	movq	5*8(%rsi), %r9
.Lb10\@:	movq	6*8(%rsi), %r10
.Lb11\@:	movq	7*8(%rsi), %r11
.Lb12\@:	\store	%r8, 4*8(%rdi)
.Lb13\@:	\store	%r9, 5*8(%rdi)
.Lb14\@:	\store	%r10, 6*8(%rdi)
.Lb15\@:	\store	%r11, 7*8(%rdi)
	_ASM_EXTABLE(.Lb0\@, \fault)
	_ASM_EXTABLE(.Lb1\@, \fault)
	_ASM_EXTABLE(.Lb2\@, \fault)
	_ASM_EXTABLE(.Lb3\@, \fault)
	_ASM_EXTABLE(.Lb4\@, \fault)
	_ASM_EXTABLE(.Lb5\@, \fault)
	_ASM_EXTABLE(.Lb6\@, \fault)
	_ASM_EXTABLE(.Lb7\@, \fault)
	_ASM_EXTABLE(.Lb8\@, \fault)
	_ASM_EXTABLE(.Lb9\@, \fault)
	_ASM_EXTABLE(.Lb10\@, \fault)
	_ASM_EXTABLE(.Lb11\@, \fault)
	_ASM_EXTABLE(.Lb12\@, \fault)
	_ASM_EXTABLE(.Lb13\@, \fault)
	_ASM_EXTABLE(.Lb14\@, \fault)
	_ASM_EXTABLE(.Lb15\@, \fault)
.endm

	.text

/* Bytes below 8, then the destination aligned, 64-byte blocks (four loads
 * then four stores, twice), 8-byte words and the last bytes. */
	.p2align 4
	.globl	copy_user_generic_unrolled
	.type	copy_user_generic_unrolled, @function
copy_user_generic_unrolled:
	ASM_STAC
	cmpl	$8, %edx
	jb	.Lunrolled_bytes
	ALIGN_DESTINATION
	movl	%edx, %ecx
	andl	$63, %edx
	shrl	$6, %ecx
	jz	.Lcopy_words_and_bytes
.Lblock:
	COPY_BLOCK64 movq, .Lblock_fault
	leaq	64(%rsi), %rsi
	leaq	64(%rdi), %rdi
	decl	%ecx
	jnz	.Lblock
/* Also the tail of copy_user_enhanced_fast_string: %edx bytes, window
 * open. */
.Lcopy_words_and_bytes:
	movl	%edx, %ecx
	andl	$7, %edx
	shrl	$3, %ecx
	jz	.Lunrolled_bytes
1:	movq	(%rsi), %r8
2:	movq	%r8, (%rdi)
	leaq	8(%rsi), %rsi
	leaq	8(%rdi), %rdi
	decl	%ecx
	jnz	1b
.Lunrolled_bytes:
	andl	%edx, %edx
	jz	.Lunrolled_done
	movl	%edx, %ecx
3:	movb	(%rsi), %al
4:	movb	%al, (%rdi)
	incq	%rsi
	incq	%rdi
	decl	%ecx
	jnz	3b
.Lunrolled_done:
	xorl	%eax, %eax
	ASM_CLAC
	ret

	/* Blocks left, the current one included, and the bytes after
	 * them. */
.Lblock_fault:
	shll	$6, %ecx
	addl	%ecx, %edx
	jmp	copy_user_handle_tail
.Lword_fault:
	leal	(%rdx,%rcx,8), %edx
	jmp	copy_user_handle_tail
.Lbyte_fault:
	movl	%ecx, %edx
	jmp	copy_user_handle_tail
	.size	copy_user_generic_unrolled, . - copy_user_generic_unrolled

	_ASM_EXTABLE(1b, .Lword_fault)
	_ASM_EXTABLE(2b, .Lword_fault)
	_ASM_EXTABLE(3b, .Lbyte_fault)
	_ASM_EXTABLE(4b, .Lbyte_fault)

/* For processors whose microcode makes string moves fast: the destination
 * aligned, then one quadword move and one byte move. */
	.p2align 4
	.globl	copy_user_generic_string
	.type	copy_user_generic_string, @function
copy_user_generic_string:
	ASM_STAC
	cmpl	$8, %edx
	jb	.Lstring_bytes
	ALIGN_DESTINATION
	movl	%edx, %ecx
	shrl	$3, %ecx
	andl	$7, %edx
1:	rep movsq
.Lstring_bytes:
	movl	%edx, %ecx
2:	rep movsb
	xorl	%eax, %eax
	ASM_CLAC
	ret

	/* Quadwords left, then the bytes after them; or the bytes left. */
.Lmovsq_fault:
	leal	(%rdx,%rcx,8), %ecx
.Lmovsb_fault:
	movl	%ecx, %edx
	jmp	copy_user_handle_tail
	.size	copy_user_generic_string, . - copy_user_generic_string

	_ASM_EXTABLE(1b, .Lmovsq_fault)
	_ASM_EXTABLE(2b, .Lmovsb_fault)

/* For processors with enhanced fast strings: below 64 bytes the word and
 * byte loops (a string move costs too much to start), else one byte
 * move. */
	.p2align 4
	.globl	copy_user_enhanced_fast_string
	.type	copy_user_enhanced_fast_string, @function
copy_user_enhanced_fast_string:
	ASM_STAC
	cmpl	$64, %edx
	jb	.Lcopy_words_and_bytes
	movl	%edx, %ecx
1:	rep movsb
	xorl	%eax, %eax
	ASM_CLAC
	ret

.Lerms_fault:
	movl	%ecx, %edx
	jmp	copy_user_handle_tail
	.size	copy_user_enhanced_fast_string, . - copy_user_enhanced_fast_string

	_ASM_EXTABLE(1b, .Lerms_fault)

/* As the unrolled copy, with non-temporal stores for the blocks and words,
 * one 4-byte non-temporal store when at least 4 bytes are left at a 4-byte
 * aligned destination, and ordinary stores for the last bytes.  A store
 * fence orders the non-temporal stores before the return, and before the
 * tail takes over after a fault. */
	.p2align 4
	.globl	__copy_user_nocache
	.type	__copy_user_nocache, @function
__copy_user_nocache:
	ASM_STAC
	cmpl	$8, %edx
	jb	.Lnocache_4b
	ALIGN_DESTINATION
	movl	%edx, %ecx
	andl	$63, %edx
	shrl	$6, %ecx
	jz	.Lnocache_8b
.Lnocache_block:
	COPY_BLOCK64 movnti, .Lnocache_block_fault
	leaq	64(%rsi), %rsi
	leaq	64(%rdi), %rdi
	decl	%ecx
	jnz	.Lnocache_block
.Lnocache_8b:
	movl	%edx, %ecx
	andl	$7, %edx
	shrl	$3, %ecx
	jz	.Lnocache_4b
1:	movq	(%rsi), %r8
2:	movnti	%r8, (%rdi)
	leaq	8(%rsi), %rsi
	leaq	8(%rdi), %rdi
	decl	%ecx
	jnz	1b
.Lnocache_4b:
	andl	%edx, %edx
	jz	.Lnocache_done
	movl	%edi, %ecx
	andl	$3, %ecx
	jnz	.Lnocache_bytes
	movl	%edx, %ecx
	andl	$3, %edx
	shrl	$2, %ecx
	jz	.Lnocache_bytes
3:	movl	(%rsi), %r8d
4:	movnti	%r8d, (%rdi)
	leaq	4(%rsi), %rsi
	leaq	4(%rdi), %rdi
	andl	%edx, %edx
	jz	.Lnocache_done
.Lnocache_bytes:
	movl	%edx, %ecx
5:	movb	(%rsi), %al
6:	movb	%al, (%rdi)
	incq	%rsi
	incq	%rdi
	decl	%ecx
	jnz	5b
.Lnocache_done:
	xorl	%eax, %eax
	ASM_CLAC
	sfence
	ret

.Lnocache_block_fault:
	shll	$6, %ecx
	addl	%ecx, %edx
	jmp	.Lnocache_fence_tail
.Lnocache_word_fault:
	leal	(%rdx,%rcx,8), %edx
	jmp	.Lnocache_fence_tail
.Lnocache_dword_fault:
	leal	(%rdx,%rcx,4), %edx
	jmp	.Lnocache_fence_tail
.Lnocache_byte_fault:
	movl	%ecx, %edx
.Lnocache_fence_tail:
	sfence
	jmp	copy_user_handle_tail
	.size	__copy_user_nocache, . - __copy_user_nocache

	_ASM_EXTABLE(1b, .Lnocache_word_fault)
	_ASM_EXTABLE(2b, .Lnocache_word_fault)
	_ASM_EXTABLE(3b, .Lnocache_dword_fault)
	_ASM_EXTABLE(4b, .Lnocache_dword_fault)
	_ASM_EXTABLE(5b, .Lnocache_byte_fault)
	_ASM_EXTABLE(6b, .Lnocache_byte_fault)

	.section .note.GNU-stack, "", @progbits
