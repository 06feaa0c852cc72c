/* The real-mode blob: code and data that run below 1 MiB, linked at
 * address 0 of their own segment and copied to low memory at boot.
 *
 * A processor woken by a STARTUP interrupt begins at trampoline_start in
 * real mode, its code segment at the start page.  It normalises its
 * segments to the blob's, checks that it can run the kernel, and goes
 * through 32-bit protected mode into 64-bit mode on the blob's own page
 * table, then jumps to the address the trampoline header names.
 *
 * Relocations: a 16-bit reference to real_mode_seg receives the blob's
 * segment, a 32-bit reference to a pa_ symbol (rm.lds) receives the
 * blob's physical address added; every other reference is an offset
 * within the segment and stays as linked. */

#define X86_CR0_PE	0x00000001
#define CR0_STATE_TRAMP	0x80010001	/* paging, write protect, protection */
#define MSR_EFER	0xc0000080
#define MSR_IA32_MISC_ENABLE	0x000001a0
#define MSR_K7_HWCR	0xc0010015
#define TRAMP_CS32	0x08
#define TRAMP_CS64	0x10
#define TRAMP_DS	0x18
#define TRAMP_SIGNATURE	0x51ee1111
#define BLOB_END_MARKER	0x65a22c82

/* ---- Header: the kernel finds everything else through it ---- */
	.section ".header", "a"
	.balign	16
	.globl	real_mode_header
real_mode_header:
	.long	pa_text_start
	.long	pa_ro_end
	.long	pa_trampoline_start
	.long	pa_trampoline_status
	.long	pa_trampoline_header
	.long	pa_trampoline_pgd
	/* Temporary: the resume path comes with ACPI sleep and the
	 * real-mode restart path with the restart code; both slots point at
	 * a halt loop until then. */
	.long	pa_wakeup_start
	.long	pa_wakeup_header
	.long	pa_machine_real_restart_asm
	.long	TRAMP_CS32		/* machine_real_restart_seg */

/* ---- Descriptor tables, read-only ---- */
	.section ".rodata", "a"
	.balign	16
	.globl	tr_gdt
tr_gdt:
	.short	tr_gdt_end - tr_gdt - 1	/* 0x1f */
	.long	pa_tr_gdt
	.short	0
	.quad	0x00cf9b000000ffff	/* 0x08: flat 32-bit code */
	.quad	0x00af9b000000ffff	/* 0x10: 64-bit code */
	.quad	0x00cf93000000ffff	/* 0x18: flat data */
tr_gdt_end:

	.balign	8
tr_idt:
	.short	0
	.long	0
	.short	0

/* ---- The start path ---- */
	.section ".text16", "ax"
	.code16
	.balign	4096
	.globl	trampoline_start
trampoline_start:
	cli
	wbinvd
	/* ljmpw real_mode_seg:1f -- the code segment becomes the blob's */
	.byte	0xea
	.word	1f
	.word	real_mode_seg
1:
	mov	%cs, %ax
	mov	%ax, %ds
	mov	%ax, %es
	mov	%ax, %ss

	movl	$0xA5A5A5A5, trampoline_status

	movl	$rm_stack_end, %esp
	call	verify_cpu16
	testl	%eax, %eax
	jnz	no_longmode

	lidtl	tr_idt
	lgdtl	tr_gdt

	movl	$X86_CR0_PE, %eax
	movl	%eax, %cr0
	ljmpl	$TRAMP_CS32, $pa_startup_32

no_longmode:
	hlt
	jmp	no_longmode

/* Temporary: the resume path (ACPI sleep) and the real-mode restart
 * path come with their subsystems; a processor sent here halts. */
	.globl	wakeup_start
wakeup_start:
	.globl	machine_real_restart_asm
machine_real_restart_asm:
	cli
2:	hlt
	jmp	2b

/* The processor check of the kernel's start-up, for a processor still in
 * real mode: %eax = 0 when it can run the kernel, 1 when not.  Clears the
 * execute-disable-disable bit of Intel processors that have it and
 * switches SSE back on where AMD firmware turned it off. */
verify_cpu16:
	pushfl
	pushl	$0
	popfl
	xorl	%edi, %edi		/* bit 0: AMD; bit 1: SSE retry done */

	xorl	%eax, %eax
	cpuid
	cmpl	$1, %eax
	jb	.Lv_no

	cmpl	$0x68747541, %ebx	/* "AuthenticAMD" */
	jnz	.Lv_not_amd
	cmpl	$0x69746e65, %edx
	jnz	.Lv_not_amd
	cmpl	$0x444d4163, %ecx
	jnz	.Lv_not_amd
	orl	$1, %edi
	jmp	.Lv_features
.Lv_not_amd:
	cmpl	$0x756e6547, %ebx	/* "GenuineIntel" */
	jnz	.Lv_features
	cmpl	$0x49656e69, %edx
	jnz	.Lv_features
	cmpl	$0x6c65746e, %ecx
	jnz	.Lv_features
	movl	$1, %eax
	cpuid
	movl	%eax, %ecx
	shrl	$8, %ecx
	andl	$0xf, %ecx
	cmpl	$0xf, %ecx
	jne	3f
	movl	%eax, %edx
	shrl	$20, %edx
	andl	$0xff, %edx
	addl	%edx, %ecx
3:	cmpl	$6, %ecx
	ja	.Lv_clear_xd
	jb	.Lv_features
	movl	%eax, %edx
	shrl	$4, %edx
	andl	$0xf, %edx
	shrl	$12, %eax
	andl	$0xf0, %eax
	addl	%eax, %edx
	cmpl	$0x0d, %edx
	jb	.Lv_features
.Lv_clear_xd:
	movl	$MSR_IA32_MISC_ENABLE, %ecx
	rdmsr
	btrl	$2, %edx		/* XD_DISABLE: bit 34 */
	jnc	.Lv_features
	wrmsr

.Lv_features:
	movl	$1, %eax
	cpuid
	andl	$0x07008161, %edx	/* FPU MSR PAE CX8 CMOV FXSR SSE SSE2 */
	xorl	$0x07008161, %edx
	jnz	.Lv_no

	movl	$0x80000000, %eax
	cpuid
	cmpl	$0x80000001, %eax
	jb	.Lv_no
	movl	$0x80000001, %eax
	cpuid
	btl	$29, %edx		/* long mode */
	jnc	.Lv_no

.Lv_sse:
	movl	$1, %eax
	cpuid
	andl	$0x06000000, %edx
	cmpl	$0x06000000, %edx
	je	.Lv_ok
	testl	$1, %edi
	jz	.Lv_no
	testl	$2, %edi
	jnz	.Lv_no
	orl	$2, %edi
	movl	$MSR_K7_HWCR, %ecx
	rdmsr
	btrl	$15, %eax		/* SSEDIS */
	wrmsr
	jmp	.Lv_sse

.Lv_ok:
	xorl	%eax, %eax
	jmp	4f
.Lv_no:
	movl	$1, %eax
4:	popfl
	retw

/* ---- 32-bit protected mode, flat segments ---- */
	.section ".text32", "ax"
	.code32
	.balign	4
	.globl	startup_32
startup_32:
	movl	$TRAMP_DS, %edx
	movl	%edx, %ss
	addl	$pa_real_mode_base, %esp
	movl	%edx, %ds
	movl	%edx, %es
	movl	%edx, %fs
	movl	%edx, %gs

	movl	pa_tr_cr4, %eax
	movl	%eax, %cr4
	movl	$pa_trampoline_pgd, %eax
	movl	%eax, %cr3

	movl	pa_tr_efer, %eax
	movl	pa_tr_efer + 4, %edx
	movl	$MSR_EFER, %ecx
	wrmsr

	movl	$CR0_STATE_TRAMP, %eax
	movl	%eax, %cr0
	ljmpl	$TRAMP_CS64, $pa_startup_64

/* ---- 64-bit mode on the blob's page table ---- */
	.section ".text64", "ax"
	.code64
	.balign	4
	.globl	startup_64
startup_64:
	jmpq	*tr_start(%rip)

/* ---- Writable data ---- */
	.section ".data", "aw"
	.balign	8
	.globl	trampoline_header
trampoline_header:
	.globl	tr_start
tr_start:	.quad	0
	.globl	tr_efer
tr_efer:	.quad	0
	.globl	tr_cr4
tr_cr4:		.long	0
tr_flags:	.long	0

	.balign	4
	.globl	trampoline_status
trampoline_status:
	.long	0

	/* Filled by the sleep code before a sleep state (60 bytes). */
	.balign	4
	.globl	wakeup_header
wakeup_header:
	.fill	56, 1, 0
	.long	TRAMP_SIGNATURE

	.balign	16
rm_stack:
	.fill	2048, 1, 0
	.globl	rm_stack_end
rm_stack_end:

	.section ".pgd", "aw"
	.balign	4096
	.globl	trampoline_pgd
trampoline_pgd:
	.fill	512, 8, 0

	.section ".signature", "a"
	.balign	4
	.long	BLOB_END_MARKER

	.section ".note.GNU-stack", "", @progbits
