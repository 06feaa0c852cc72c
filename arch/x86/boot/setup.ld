/* The set-up stage is linked at 0 and addressed through its segment. */
OUTPUT_FORMAT("elf64-x86-64")
OUTPUT_ARCH(i386:x86-64)
ENTRY(_start)
SECTIONS
{
	. = 0;
	.bstext : { *(.bstext) }
	.bsdata : { *(.bsdata) }
	. = ALIGN(16);
	.bsbss (NOLOAD) : { __bss_start = .; *(.bsbss) __bss_end = .; }
	/DISCARD/ : { *(.note*) *(.text) *(.data) *(.bss) *(.comment) }
}
ASSERT(__bss_end <= 0xf000, "set-up stage does not fit its segment")
ASSERT(hdr == 0x1f1, "protocol header misplaced")
