/* The first instructions of the kernel: entered in 64-bit mode by the boot
 * loader (or the set-up stage) with the low memory identity-mapped and the
 * zero page's physical address in %rsi, and by every other processor from
 * the real-mode trampoline. */

#include <asm/page_64_types.h>
#include <asm/pgtable_types.h>
#include <asm/processor-flags.h>
#include <asm/msr-index.h>
#include <asm/segment.h>
#include <asm/ptrace.h>

	.section ".head.text", "ax"
	.code64
	.globl startup_64
startup_64:
	/* Still running at the physical load address: everything is
	 * addressed relative to %rip until the jump to the link address. */
	leaq	(init_thread_union + THREAD_SIZE - SIZEOF_PTREGS)(%rip), %rsp

	call	verify_cpu

	/* Fix the compiled page tables for where the image really is and
	 * build the identity map of the image. */
	pushq	%rsi
	leaq	_text(%rip), %rdi
	call	__startup_64
	popq	%rsi

	/* Top-level table: early_top_pgt, plus the encryption mask. */
	addq	$(early_top_pgt - __START_KERNEL_map), %rax
	jmp	1f

	.globl secondary_startup_64
secondary_startup_64:
	call	verify_cpu

	pushq	%rsi
	call	__startup_secondary_64
	popq	%rsi

	addq	$(init_top_pgt - __START_KERNEL_map), %rax
1:
	/* Physical-address extension and global pages. */
	movl	$(X86_CR4_PAE | X86_CR4_PGE), %ecx
	movq	%rcx, %cr4

	addq	phys_base(%rip), %rax
	movq	%rax, %cr3

	/* Continue at the link address. */
	movq	$1f, %rax
	jmp	*%rax
1:
	/* System calls on; no-execute when the processor has it. */
	movl	$0x80000001, %eax
	cpuid
	movl	%edx, %edi

	movl	$MSR_EFER, %ecx
	rdmsr
	btsl	$_EFER_SCE, %eax
	btl	$20, %edi
	jnc	1f
	btsl	$_EFER_NX, %eax
	btsq	$_PAGE_BIT_NX, early_pmd_flags(%rip)
1:	wrmsr

	movl	$CR0_STATE, %eax
	movq	%rax, %cr0

	movq	initial_stack(%rip), %rsp
	pushq	$0
	popfq

	lgdt	early_gdt_descr(%rip)
	xorl	%eax, %eax
	movl	%eax, %ds
	movl	%eax, %ss
	movl	%eax, %es
	movl	%eax, %fs
	movl	%eax, %gs

	/* The per-CPU base: %gs-relative accesses reach this processor's
	 * area from here on. */
	movl	$MSR_GS_BASE, %ecx
	movl	initial_gs(%rip), %eax
	movl	initial_gs + 4(%rip), %edx
	wrmsr

	/* First argument: the zero page. */
	movq	%rsi, %rdi

.Ljump_to_C_code:
	/* A return address for the unwinder, then a far return to the 64-bit
	 * code selector: initial_code never returns. */
	pushq	$.Lafter_lret
	xorl	%ebp, %ebp
	movq	initial_code(%rip), %rax
	pushq	$__KERNEL_CS
	pushq	%rax
	lretq
.Lafter_lret:
	ud2

/* Re-entry of the boot processor brought back on line. */
	.globl start_cpu0
start_cpu0:
	movq	initial_stack(%rip), %rsp
	jmp	.Ljump_to_C_code

/* Paravirtualised Xen guest: %rsi holds the start-information page. */
	.globl startup_xen
startup_xen:
	cld
	leaq	__bss_start(%rip), %rdi
	leaq	__bss_stop(%rip), %rcx
	subq	%rdi, %rcx
	shrq	$3, %rcx
	xorl	%eax, %eax
	rep	stosq
	movq	%rsi, xen_start_info(%rip)
	leaq	(init_thread_union + THREAD_SIZE)(%rip), %rsp
	movl	$MSR_GS_BASE, %ecx
	movq	$__per_cpu_load, %rax
	movq	%rax, %rdx
	shrq	$32, %rdx
	wrmsr
	jmp	xen_start_kernel

/* The 32 early exception stubs, EARLY_IDT_HANDLER_SIZE bytes apart:
 * a dummy error code where the processor pushes none, then the vector. */
	.section ".init.text", "ax"
	.balign	16
	.globl early_idt_handler_array
early_idt_handler_array:
	i = 0
	.rept NUM_EXCEPTION_VECTORS
	.if ((EXCEPTION_ERRCODE_MASK >> i) & 1) == 0
	pushq	$0
	.endif
	pushq	$i
	jmp	early_idt_handler_common
	i = i + 1
	.fill early_idt_handler_array + i * EARLY_IDT_HANDLER_SIZE - ., 1, 0xcc
	.endr

early_idt_handler_common:
	cld
	incl	early_recursion_flag(%rip)

	/* The vector is in the di slot of the frame: move it to %rsi, save
	 * %rdi in its place, and push the rest of the frame. */
	pushq	%rsi
	movq	8(%rsp), %rsi
	movq	%rdi, 8(%rsp)
	pushq	%rdx
	pushq	%rcx
	pushq	%rax
	pushq	%r8
	pushq	%r9
	pushq	%r10
	pushq	%r11
	pushq	%rbx
	pushq	%rbp
	pushq	%r12
	pushq	%r13
	pushq	%r14
	pushq	%r15

	cmpq	$14, %rsi
	jnz	10f
	movq	%cr2, %rdi
	call	early_make_pgtable
	andl	%eax, %eax
	jz	20f			/* mapped: retry the access */
10:
	movq	%rsp, %rdi		/* frame; %rsi is the vector */
	call	early_fixup_exception
20:
	decl	early_recursion_flag(%rip)
	jmp	restore_regs_and_return_to_kernel

	/* The hand-over to each starting processor: written again for every
	 * processor brought up, after start-up too, so not in .init.data. */
	.data
	.balign	8
	.globl initial_code
initial_code:
	.quad	x86_64_start_kernel
	.globl initial_gs
initial_gs:
	.quad	__per_cpu_load
	.globl initial_stack
initial_stack:
	.quad	init_thread_union + THREAD_SIZE - SIZEOF_PTREGS

	.section ".init.data", "aw"
	.balign	8
	.globl early_recursion_flag
early_recursion_flag:
	.long	0

/* The early page tables: live until setup_arch installs the final ones. */
	.balign	4096
	.globl early_top_pgt
early_top_pgt:
	.fill	511, 8, 0
	.quad	level3_kernel_pgt - __START_KERNEL_map + _PAGE_TABLE_NOENC
	.globl early_dynamic_pgts
early_dynamic_pgts:
	.fill	64 * 512, 8, 0

	.data
	.balign	4096
	.globl init_top_pgt
init_top_pgt:
	.fill	512, 8, 0

	/* Entries 510 and 511: the kernel image and the fixed-map area. */
	.globl level3_kernel_pgt
level3_kernel_pgt:
	.fill	510, 8, 0
	.quad	level2_kernel_pgt - __START_KERNEL_map + _KERNPG_TABLE_NOENC
	.quad	level2_fixmap_pgt - __START_KERNEL_map + _PAGE_TABLE_NOENC

	/* 2-MiB pages over the whole kernel-image window; start-up trims the
	 * entries outside the image. */
	.globl level2_kernel_pgt
level2_kernel_pgt:
	i = 0
	.rept KERNEL_IMAGE_SIZE / PMD_SIZE
	.quad	(i << PMD_SHIFT) + __PAGE_KERNEL_LARGE_EXEC_GLOBAL
	i = i + 1
	.endr
	.fill	512 - KERNEL_IMAGE_SIZE / PMD_SIZE, 8, 0

	.globl level2_fixmap_pgt
level2_fixmap_pgt:
	.fill	506, 8, 0
	.quad	level1_fixmap_pgt - __START_KERNEL_map + _PAGE_TABLE_NOENC
	.quad	level1_fixmap_pgt + 4096 - __START_KERNEL_map + _PAGE_TABLE_NOENC
	.fill	4, 8, 0

	.globl level1_fixmap_pgt
level1_fixmap_pgt:
	.fill	2 * 512, 8, 0

	.balign	8
	.globl phys_base
phys_base:
	.quad	0

	.balign	16
	.globl early_gdt_descr
early_gdt_descr:
	.word	GDT_ENTRIES * 8 - 1
	.globl early_gdt_descr_base
early_gdt_descr_base:
	/* The boot processor's GDT in the per-CPU template, which it uses
	 * until its own per-CPU area exists (gdt_page itself is an offset). */
	.quad	init_per_cpu__gdt_page

	.section ".note.GNU-stack", "", @progbits
