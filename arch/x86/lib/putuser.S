/* __put_user_1, __put_user_2, __put_user_4, __put_user_8: one checked
 * store to user memory, for put_user.
 *
 * Register contract (not the normal calling convention): the value in the
 * low 1, 2, 4 or 8 bytes of %rax, the user address in %rcx; %rbx is
 * scratch and is not preserved; on return %eax holds 0 or -EFAULT.  No
 * other register changes.
 *
 * The address must lie below the address limit less (size - 1).  A store
 * needs no address masking: a mispredicted check cannot leak data through
 * a store.  A fault resumes at bad_put_user, which closes the window. */
#include <asm/asm.h>
#include <asm/smap.h>

#define EFAULT 14

.macro PUT_USER_FUNC name:req, size:req, store:req
	.p2align 4
	.globl	\name
	.type	\name, @function
\name:
	ASM_ADDR_LIMIT %rbx
	.if \size > 1
	subq	$(\size - 1), %rbx
	.endif
	cmpq	%rbx, %rcx
	jae	bad_put_user
	ASM_STAC
.Lstore_\size:
	\store
	xorl	%eax, %eax
	ASM_CLAC
	ret
	.size	\name, . - \name
	_ASM_EXTABLE(.Lstore_\size, bad_put_user)
.endm

	.text
PUT_USER_FUNC __put_user_1, 1, "movb %al, (%rcx)"
PUT_USER_FUNC __put_user_2, 2, "movw %ax, (%rcx)"
PUT_USER_FUNC __put_user_4, 4, "movl %eax, (%rcx)"
PUT_USER_FUNC __put_user_8, 8, "movq %rax, (%rcx)"

	.p2align 4
	.type	bad_put_user, @function
bad_put_user:
	movl	$(-EFAULT), %eax
	ASM_CLAC
	ret
	.size	bad_put_user, . - bad_put_user

	.section .note.GNU-stack, "", @progbits
