/* __memcpy_mcsafe(dst, src, cnt): a copy that survives reading poisoned
 * memory.  %rdi = dst, %rsi = src, %edx = cnt (32 bits).  Returns in %rax
 * the number of bytes not copied: 0 when everything was copied.
 *
 * Every load and store has an exception-table entry.  A load that faults or
 * raises a machine check resumes at a fix-up that counts what is left; the
 * source is read in aligned quadwords, and poison is reported per cache
 * line, so a failed load never needs a byte-wise retry.  A store that faults
 * in the quadword loop (a write-protected destination) hands the rest to
 * mcsafe_handle_tail, which finds the exact byte that cannot be written. */

/* One exception-table entry: three 32-bit displacements, each relative to
 * its own field (instruction, fix-up, handler). */
.macro EXTABLE_HANDLE from, to, handler
	.pushsection "__ex_table", "a"
	.balign 4
	.long (\from) - .
	.long (\to) - .
	.long (\handler) - .
	.popsection
.endm

/* The handlers belong to the trap code.  The image refers to them weakly so
 * that it links while the trap code does not provide them yet; no fault is
 * fixed up before it does.  Host test programs link host stand-ins. */
#ifndef TAREL_HOSTED
	.weak ex_handler_default
	.weak ex_handler_fault
#endif

	.text
	.p2align 4
	.globl __memcpy_mcsafe
	.type __memcpy_mcsafe, @function
__memcpy_mcsafe:
	cmpl $8, %edx
	jb .L_no_whole_words

	/* Align the source: copy single bytes up to the next 8-byte
	 * boundary. */
	movl %esi, %ecx
	andl $7, %ecx
	jz .L_8byte_aligned
	subl $8, %ecx
	negl %ecx			/* leading bytes */
	subl %ecx, %edx			/* bytes after them */
.L_read_leading_bytes:
	movb (%rsi), %al
.L_write_leading_bytes:
	movb %al, (%rdi)
	incq %rsi
	incq %rdi
	decl %ecx
	jnz .L_read_leading_bytes

.L_8byte_aligned:
	movl %edx, %ecx
	andl $7, %edx			/* trailing bytes */
	shrl $3, %ecx			/* quadwords */
	jz .L_no_whole_words
.L_read_words:
	movq (%rsi), %r8
.L_write_words:
	movq %r8, (%rdi)
	addq $8, %rsi
	addq $8, %rdi
	decl %ecx
	jnz .L_read_words

.L_no_whole_words:
	andl %edx, %edx
	jz .L_done
	movl %edx, %ecx
.L_read_trailing_bytes:
	movb (%rsi), %al
.L_write_trailing_bytes:
	movb %al, (%rdi)
	incq %rsi
	incq %rdi
	decl %ecx
	jnz .L_read_trailing_bytes

.L_done:
	xorl %eax, %eax
	ret
	.size __memcpy_mcsafe, . - __memcpy_mcsafe

	/* Fix-ups.  At each, %ecx counts what is left of the current loop
	 * (bytes or quadwords, the failing one included) and %edx the bytes
	 * of the loops after it. */
	.section .fixup, "ax"
.E_leading_bytes:
	addl %edx, %ecx
.E_trailing_bytes:
	movl %ecx, %eax
	ret
.E_read_words:
	shll $3, %ecx
	jmp .E_leading_bytes
.E_write_words:
	shll $3, %ecx
	addl %ecx, %edx
	jmp mcsafe_handle_tail		/* (to, from, len) in %rdi, %rsi, %edx */
	.previous

	/* Loads take the handler that also accepts machine checks. */
	EXTABLE_HANDLE .L_read_leading_bytes, .E_leading_bytes, ex_handler_fault
	EXTABLE_HANDLE .L_read_words, .E_read_words, ex_handler_fault
	EXTABLE_HANDLE .L_read_trailing_bytes, .E_trailing_bytes, ex_handler_fault
	EXTABLE_HANDLE .L_write_leading_bytes, .E_leading_bytes, ex_handler_default
	EXTABLE_HANDLE .L_write_words, .E_write_words, ex_handler_default
	EXTABLE_HANDLE .L_write_trailing_bytes, .E_trailing_bytes, ex_handler_default

	.section .note.GNU-stack, "", @progbits
