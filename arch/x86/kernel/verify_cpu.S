/* verify_cpu: %eax = 0 when this processor can run the kernel, 1 when not.
 * On Intel processors that hide the no-execute feature behind the
 * execute-disable-disable bit, the bit is cleared; on AMD processors whose
 * firmware switched SSE off, SSE is switched back on once. */

#include <asm/msr-index.h>

	.section ".head.text", "ax"
	.code64
	.globl verify_cpu
verify_cpu:
	pushfq
	pushq	$0
	popfq
	pushq	%rbx
	pushq	%rcx
	pushq	%rdx
	xorl	%edi, %edi		/* bit 0: AMD; bit 1: SSE retry done */

	xorl	%eax, %eax
	cpuid
	cmpl	$1, %eax
	jb	.Lno_longmode

	cmpl	$0x68747541, %ebx	/* "AuthenticAMD" */
	jnz	.Lnot_amd
	cmpl	$0x69746e65, %edx
	jnz	.Lnot_amd
	cmpl	$0x444d4163, %ecx
	jnz	.Lnot_amd
	orl	$1, %edi
	jmp	.Lcheck_features
.Lnot_amd:
	cmpl	$0x756e6547, %ebx	/* "GenuineIntel" */
	jnz	.Lcheck_features
	cmpl	$0x49656e69, %edx
	jnz	.Lcheck_features
	cmpl	$0x6c65746e, %ecx
	jnz	.Lcheck_features
	movl	$1, %eax
	cpuid
	movl	%eax, %ecx		/* family, with the extended family */
	shrl	$8, %ecx
	andl	$0xf, %ecx
	cmpl	$0xf, %ecx
	jne	1f
	movl	%eax, %edx
	shrl	$20, %edx
	andl	$0xff, %edx
	addl	%edx, %ecx
1:	cmpl	$6, %ecx
	ja	.Lclear_xd
	jb	.Lcheck_features
	movl	%eax, %edx		/* family 6: model, with the extended model */
	shrl	$4, %edx
	andl	$0xf, %edx
	shrl	$12, %eax
	andl	$0xf0, %eax
	addl	%eax, %edx
	cmpl	$0x0d, %edx
	jb	.Lcheck_features
.Lclear_xd:
	movl	$MSR_IA32_MISC_ENABLE, %ecx
	rdmsr
	btrl	$(MSR_IA32_MISC_ENABLE_XD_DISABLE_BIT - 32), %edx
	jnc	.Lcheck_features
	wrmsr

.Lcheck_features:
	movl	$1, %eax
	cpuid
	andl	$0x07008161, %edx	/* FPU MSR PAE CX8 CMOV FXSR SSE SSE2 */
	xorl	$0x07008161, %edx
	jnz	.Lno_longmode

	movl	$0x80000000, %eax
	cpuid
	cmpl	$0x80000001, %eax
	jb	.Lno_longmode
	movl	$0x80000001, %eax
	cpuid
	btl	$29, %edx
	jnc	.Lno_longmode

.Lcheck_sse:
	movl	$1, %eax
	cpuid
	andl	$0x06000000, %edx
	cmpl	$0x06000000, %edx
	je	.Lverify_cpu_sse_ok
	testl	$1, %edi
	jz	.Lno_longmode
	testl	$2, %edi
	jnz	.Lno_longmode
	orl	$2, %edi
	movl	$MSR_K7_HWCR, %ecx
	rdmsr
	btrl	$MSR_K7_HWCR_SSEDIS_BIT, %eax
	wrmsr
	jmp	.Lcheck_sse

.Lverify_cpu_sse_ok:
	xorl	%eax, %eax
	jmp	1f
.Lno_longmode:
	movl	$1, %eax
1:	popq	%rdx
	popq	%rcx
	popq	%rbx
	popfq
	ret

	.section ".note.GNU-stack", "", @progbits
