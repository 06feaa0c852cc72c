/* The set-up stage: the real-mode part of the image that a boot loader
 * following the x86 boot protocol enters.  It stands in for the last steps
 * of a boot loader: it refuses processors the kernel cannot run on, takes
 * the firmware's memory map, builds the zero page, moves the 64-bit kernel
 * from where the loader put it (1 MiB) to its 2-MiB-aligned load address,
 * identity-maps the low 4 GiB and enters startup_64 in long mode with the
 * zero page's address in %rsi.
 *
 * The stage is linked at 0 and runs wherever the loader put it: 16-bit code
 * addresses it through its segment, 32- and 64-bit code through %ebp (the
 * linear base) or RIP-relative addressing. */

#define SMAP 0x534d4150
#define E820_MAX 128
#define ZP_E820_ENTRIES 0x1e8
#define ZP_SENTINEL 0x1ef
#define ZP_HDR 0x1f1
#define ZP_E820_TABLE 0x2d0
#define HDR_SIZE 119
#define CMDLINE_MAX 2047

#define SEL_CODE32 0x08
#define SEL_CODE64 0x10
#define SEL_DATA 0x18

	.section ".bstext", "ax"
	.code16
	.globl _start
bootsect:
	/* Booted straight from a disk: nothing here can load the rest. */
	ljmp	$0x07c0, $1f - bootsect
1:	movw	%cs, %ax
	movw	%ax, %ds
	movw	$bootsect_msg - bootsect, %si
2:	lodsb
	andb	%al, %al
	jz	3f
	movb	$0x0e, %ah
	movw	$7, %bx
	int	$0x10
	jmp	2b
3:	hlt
	jmp	3b
bootsect_msg:
	.ascii	"Tarel must be started by a boot loader.\r\n"
	.byte	0

	.org	0x1f1
	.globl hdr
hdr:
setup_sects:	.byte 0			/* filled by the image tool */
root_flags:	.word 0
syssize:	.long 0			/* filled by the image tool, 16-byte units */
ram_size:	.word 0
vid_mode:	.word 0xffff
root_dev:	.word 0
boot_flag:	.word 0xaa55

	.org	0x200
_start:
	.byte	0xeb			/* short jump over the header */
	.byte	start_of_setup - 1f
1:	.ascii	"HdrS"
version:	.word 0x020c
realmode_swtch:	.long 0
start_sys_seg:	.word 0x1000
kernel_version:	.word kernel_version_str - 0x200
type_of_loader:	.byte 0
loadflags:	.byte 0x01		/* LOADED_HIGH: the 64-bit part is at 1 MiB */
setup_move_size: .word 0x8000
code32_start:	.long 0x100000
ramdisk_image:	.long 0
ramdisk_size:	.long 0
bootsect_kludge: .long 0
heap_end_ptr:	.word 0
ext_loader_ver:	.byte 0
ext_loader_type: .byte 0
cmd_line_ptr:	.long 0
initrd_addr_max: .long 0x7fffffff
kernel_alignment: .long 0x200000
relocatable_kernel: .byte 0
min_alignment:	.byte 21
xloadflags:	.word 0
cmdline_size:	.long CMDLINE_MAX
hardware_subarch: .long 0
hardware_subarch_data: .quad 0
payload_offset:	.long 0
payload_length:	.long 0
setup_data:	.quad 0
pref_address:	.quad 0x1000000		/* where the kernel is moved; image tool */
init_size:	.long 0			/* kernel memory from _text to _end; image tool */
handover_offset: .long 0
hdr_end:

start_of_setup:
	cli
	cld
	movw	%cs, %ax
	subw	$0x20, %ax		/* the loader enters at segment + 0x20 */
	movw	%ax, %ds
	movw	%ax, %es
	movw	%ax, %ss
	movw	$stack_top, %sp
	pushw	%ax			/* continue with %cs == %ds */
	pushw	$setup_main
	lret

setup_main:
	/* Clear our uninitialised data: zero page, command line, stack. */
	movw	$__bss_start, %di
	movw	$__bss_end, %cx
	subw	%di, %cx
	xorb	%al, %al
	rep	stosb

	xorl	%eax, %eax
	movw	%ds, %ax
	shll	$4, %eax
	movl	%eax, base_linear

	call	check_cpu
	jc	cpu_refused

	call	collect_e820
	call	copy_header
	call	copy_cmdline

	/* Mask both legacy interrupt controllers and NMIs from the CMOS gate. */
	movb	$0xff, %al
	outb	%al, $0xa1
	outb	%al, $0x21
	movb	$0x80, %al
	outb	%al, $0x70

	/* Fast A20 gate. */
	inb	$0x92, %al
	orb	$0x02, %al
	andb	$0xfe, %al
	outb	%al, $0x92

	/* Relocate the descriptor table pointer and the far jump target. */
	movl	base_linear, %eax
	addl	%eax, gdt_desc + 2
	addl	%eax, jump32

	lgdtl	gdt_desc
	movl	%cr0, %eax
	orl	$1, %eax
	movl	%eax, %cr0
	ljmpl	*jump32

/* Carry set when the processor lacks what the kernel needs: CPUID, long
 * mode, and the basic feature set FPU, MSR, PAE, CX8, CMOV, FXSR, SSE, SSE2. */
check_cpu:
	pushfl
	popl	%eax
	movl	%eax, %ebx
	xorl	$0x200000, %eax		/* can the ID flag change? */
	pushl	%eax
	popfl
	pushfl
	popl	%eax
	cmpl	%eax, %ebx
	je	1f
	xorl	%eax, %eax
	cpuid
	cmpl	$1, %eax
	jb	1f
	movl	$1, %eax
	cpuid
	andl	$0x07008161, %edx
	cmpl	$0x07008161, %edx
	jne	1f
	movl	$0x80000000, %eax
	cpuid
	cmpl	$0x80000001, %eax
	jb	1f
	movl	$0x80000001, %eax
	cpuid
	btl	$29, %edx
	jnc	1f
	clc
	ret
1:	stc
	ret

cpu_refused:
	movw	$cpu_msg, %si
	call	puts16
2:	hlt
	jmp	2b

/* Print the NUL-terminated string at %ds:%si on the screen and on the
 * first serial port. */
puts16:
	lodsb
	andb	%al, %al
	jz	3f
	pushw	%ax
	movb	$0x0e, %ah
	movw	$7, %bx
	int	$0x10
	popw	%ax
	movw	$0x3fd, %dx
	movb	%al, %bl
	movw	$0xffff, %cx
1:	inb	%dx, %al
	testb	$0x20, %al
	jnz	2f
	loop	1b
2:	movw	$0x3f8, %dx
	movb	%bl, %al
	outb	%al, %dx
	jmp	puts16
3:	ret

/* The firmware's memory map, straight into the zero page. */
collect_e820:
	xorl	%ebx, %ebx
	movw	$zero_page + ZP_E820_TABLE, %di
	xorw	%si, %si		/* entries stored */
1:	movl	$0xe820, %eax
	movl	$SMAP, %edx
	movl	$20, %ecx
	pushw	%si
	pushw	%di
	int	$0x15
	popw	%di
	popw	%si
	jc	2f
	cmpl	$SMAP, %eax
	jne	2f
	incw	%si
	addw	$20, %di
	cmpw	$E820_MAX, %si
	jae	2f
	testl	%ebx, %ebx
	jnz	1b
2:	movw	%si, %ax
	movb	%al, zero_page + ZP_E820_ENTRIES
	ret

/* The protocol header, as the loader left it filled in, into the zero page. */
copy_header:
	movw	$hdr, %si
	movw	$zero_page + ZP_HDR, %di
	movw	$HDR_SIZE, %cx
	rep	movsb
	/* A loader that did not say who it is gets the "undefined" type. */
	cmpb	$0, zero_page + ZP_HDR + (type_of_loader - hdr)
	jne	1f
	movb	$0xff, zero_page + ZP_HDR + (type_of_loader - hdr)
1:	ret

/* Copy the command line (at most 2047 bytes, then a NUL) next to the zero
 * page and point the zero page at the copy. */
copy_cmdline:
	movl	cmd_line_ptr, %esi
	testl	%esi, %esi
	jz	3f
	pushw	%ds
	movl	%esi, %eax
	shrl	$4, %eax
	andw	$0xf, %si
	movw	%ax, %ds
	movw	$cmdline_copy, %di
	movw	$CMDLINE_MAX, %cx
1:	lodsb
	testb	%al, %al
	jz	2f
	stosb
	loop	1b
2:	movb	$0, %es:(%di)
	popw	%ds
	movl	base_linear, %eax
	addl	$cmdline_copy, %eax
	movl	%eax, zero_page + ZP_HDR + (cmd_line_ptr - hdr)
3:	ret

	.code32
pmode32:
	movl	$SEL_DATA, %eax
	movl	%eax, %ds
	movl	%eax, %es
	movl	%eax, %ss
	movl	%eax, %fs
	movl	%eax, %gs
	/* %ebp = linear base of this stage; %cs is flat here. */
	call	1f
1:	popl	%ebp
	subl	$1b, %ebp
	leal	stack_top(%ebp), %esp

	/* Move the kernel to its load address; copy backwards when the
	 * destination lies above an overlapping source. */
	movl	code32_start(%ebp), %esi
	movl	pref_address(%ebp), %edi
	movl	syssize(%ebp), %ecx
	shll	$2, %ecx		/* 16-byte units -> dwords */
	cmpl	%esi, %edi
	jbe	2f
	leal	-4(%esi,%ecx,4), %esi
	leal	-4(%edi,%ecx,4), %edi
	std
2:	rep	movsl
	cld

	/* Identity map of the low 4 GiB in 2-MiB pages, placed after the
	 * kernel's memory (which the kernel leaves alone until it has its own
	 * tables): one top-level, one third-level and four second-level pages. */
	movl	pref_address(%ebp), %edi
	addl	init_size(%ebp), %edi
	addl	$0xfff, %edi
	andl	$~0xfff, %edi
	movl	%edi, %ebx		/* %ebx = top-level table */
	movl	$6 * 1024, %ecx
	xorl	%eax, %eax
	rep	stosl
	leal	0x1003(%ebx), %eax
	movl	%eax, (%ebx)		/* PML4[0] -> third level */
	leal	0x2003(%ebx), %eax
	xorl	%ecx, %ecx
3:	movl	%eax, 0x1000(%ebx,%ecx,8)	/* PDPT[i] -> second level i */
	addl	$0x1000, %eax
	incl	%ecx
	cmpl	$4, %ecx
	jb	3b
	leal	0x2000(%ebx), %edi
	movl	$0x83, %eax		/* present, writable, 2 MiB */
	xorl	%edx, %edx
	movl	$2048, %ecx
4:	movl	%eax, (%edi)
	movl	%edx, 4(%edi)
	addl	$0x200000, %eax
	adcl	$0, %edx
	addl	$8, %edi
	loop	4b

	movl	%cr4, %eax
	orl	$0x20, %eax		/* PAE */
	movl	%eax, %cr4
	movl	%ebx, %cr3
	movl	$0xc0000080, %ecx	/* EFER.LME */
	rdmsr
	orl	$0x100, %eax
	wrmsr
	leal	lmode64(%ebp), %eax
	movl	%eax, jump64(%ebp)
	movl	%cr0, %eax
	orl	$0x80000001, %eax	/* paging on, protection on */
	movl	%eax, %cr0
	ljmpl	*jump64(%ebp)

	.code64
lmode64:
	xorl	%eax, %eax
	movl	%eax, %ds
	movl	%eax, %es
	movl	%eax, %ss
	movl	%eax, %fs
	movl	%eax, %gs
	leaq	zero_page(%rip), %rsi
	movq	pref_address(%rip), %rax
	xorl	%ebp, %ebp
	xorl	%edi, %edi
	jmpq	*%rax

	.section ".bsdata", "a"
	.balign	8
gdt:
	.quad	0
	.quad	0x00cf9a000000ffff	/* 0x08: 32-bit code */
	.quad	0x00af9a000000ffff	/* 0x10: 64-bit code */
	.quad	0x00cf92000000ffff	/* 0x18: data */
gdt_end:
	.balign	4
	.word	0
gdt_desc:
	.word	gdt_end - gdt - 1
	.long	gdt			/* made linear at run time */
	.balign	4
jump32:
	.long	pmode32			/* made linear at run time */
	.word	SEL_CODE32
	.balign	4
jump64:
	.long	0
	.word	SEL_CODE64
base_linear:
	.long	0
kernel_version_str:
	.ascii	"Tarel\0"
cpu_msg:
	.ascii	"Tarel cannot run on this processor: it needs a 64-bit processor with "
	.ascii	"FPU, MSR, PAE, CX8, CMOV, FXSR, SSE and SSE2.\r\n\0"

	.section ".bsbss", "aw", @nobits
	.balign	16
zero_page:
	.skip	4096
cmdline_copy:
	.skip	CMDLINE_MAX + 1
	.balign	16
	.skip	2048
stack_top:
