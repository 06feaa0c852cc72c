/* The real-mode blob: linked at 0 of its own segment.  The pa_ symbols
 * name the places whose 32-bit references get the blob's physical
 * address added when it is copied below 1 MiB. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(trampoline_start)

SECTIONS
{
	real_mode_seg = 0;

	. = 0;
	.header : {
		pa_real_mode_base = .;
		*(.header)
	}
	. = ALIGN(16);
	.rodata : { *(.rodata) *(.rodata.*) }

	. = ALIGN(4096);
	pa_text_start = .;
	.text : { *(.text16) *(.text) *(.text.*) }
	.text32 : { *(.text32) }
	.text64 : { *(.text64) }
	pa_ro_end = .;

	. = ALIGN(4096);
	.data : { *(.data) *(.data.*) *(.bss) *(.bss.*) }
	. = ALIGN(4096);
	.pgd : { *(.pgd) }
	.signature : { *(.signature) }

	/DISCARD/ : { *(.note*) *(.comment) *(.eh_frame) }
}

pa_trampoline_start = trampoline_start;
pa_trampoline_status = trampoline_status;
pa_trampoline_header = trampoline_header;
pa_trampoline_pgd = trampoline_pgd;
pa_wakeup_start = wakeup_start;
pa_wakeup_header = wakeup_header;
pa_machine_real_restart_asm = machine_real_restart_asm;
pa_tr_gdt = tr_gdt;
pa_startup_32 = startup_32;
pa_startup_64 = startup_64;
pa_tr_cr4 = tr_cr4;
pa_tr_efer = tr_efer;
