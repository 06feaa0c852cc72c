/* __get_user_1, __get_user_2, __get_user_4, __get_user_8: one checked load
 * from user memory, for get_user.
 *
 * Register contract (not the normal calling convention): the user address
 * in %rax; on return %rax holds 0 or -EFAULT (all 64 bits) and %rdx the
 * value, zero-extended (0 on failure).  No other register changes.
 *
 * The last byte of the access must lie below the current task's address
 * limit.  The address is then ANDed with a mask made from the comparison's
 * carry (all ones when the check passed), so that a mispredicted check
 * cannot load from an address it refused.  A fault on the load resumes at
 * bad_get_user, which closes the window. */
#include <asm/asm.h>
#include <asm/smap.h>

#define EFAULT 14

.macro GET_USER_FUNC name:req, size:req, load:req
	.p2align 4
	.globl	\name
	.type	\name, @function
\name:
	.if \size > 1
	addq	$(\size - 1), %rax
	jc	bad_get_user
	.endif
	ASM_ADDR_LIMIT %rdx
	cmpq	%rdx, %rax
	jae	bad_get_user
	sbbq	%rdx, %rdx
	andq	%rdx, %rax
	ASM_STAC
.Lload_\size:
	\load
	xorl	%eax, %eax
	ASM_CLAC
	ret
	.size	\name, . - \name
	_ASM_EXTABLE(.Lload_\size, bad_get_user)
.endm

	.text
GET_USER_FUNC __get_user_1, 1, "movzbl (%rax), %edx"
GET_USER_FUNC __get_user_2, 2, "movzwl -1(%rax), %edx"
GET_USER_FUNC __get_user_4, 4, "movl -3(%rax), %edx"
GET_USER_FUNC __get_user_8, 8, "movq -7(%rax), %rdx"

	.p2align 4
	.type	bad_get_user, @function
bad_get_user:
	xorl	%edx, %edx
	movq	$(-EFAULT), %rax
	ASM_CLAC
	ret
	.size	bad_get_user, . - bad_get_user

	.section .note.GNU-stack, "", @progbits
