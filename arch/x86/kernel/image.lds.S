/* Layout of the kernel image.  Virtual addresses start at the kernel-text
 * mapping; load (physical) addresses are the virtual ones less
 * __START_KERNEL_map, so the first byte sits at the physical link address. */

#define LOAD_OFFSET 0xffffffff80000000
#define PHYS_LINK 0x1000000
#define BRK_SIZE 180224

OUTPUT_FORMAT("elf64-x86-64")
OUTPUT_ARCH(i386:x86-64)
ENTRY(phys_startup_64)

phys_startup_64 = startup_64 - LOAD_OFFSET;

SECTIONS
{
	. = LOAD_OFFSET + PHYS_LINK;

	.text : AT(ADDR(.text) - LOAD_OFFSET) {
		_text = .;
		_stext = .;
		/* startup_64 must be the first byte of the image. */
		KEEP(*head_64.S.o(.head.text))
		KEEP(*(.head.text))
		. = ALIGN(8);
		*(.text.hot .text.hot.*)
		/* The scheduler's and the idle loop's own code, each in one
		 * range that stack walks and reports recognise. */
		. = ALIGN(8);
		__sched_text_start = .;
		*(.sched.text)
		__sched_text_end = .;
		. = ALIGN(8);
		__cpuidle_text_start = .;
		*(.cpuidle.text)
		__cpuidle_text_end = .;
		*(.text .text.*)
		. = ALIGN(8);
		__lock_text_start = .;
		*(.spinlock.text)
		__lock_text_end = .;
		*(.ref.text)
		*(.entry.text)
		*(.fixup)
		*(.gnu.warning)
		_etext = .;
	}

	/* The exception table ends the part of the image that stays
	 * executable once start-up is over: everything after it is made
	 * non-executable. */
	. = ALIGN(16);
	__ex_table : AT(ADDR(__ex_table) - LOAD_OFFSET) {
		__start___ex_table = .;
		KEEP(*(__ex_table))
		__stop___ex_table = .;
	}

	. = ALIGN(4096);
	.rodata : AT(ADDR(.rodata) - LOAD_OFFSET) {
		__start_rodata = .;
		*(.rodata .rodata.*)
		. = ALIGN(4);
		__start___tracepoints_ptrs = .;
		KEEP(*(__tracepoints_ptrs))
		__stop___tracepoints_ptrs = .;
		. = ALIGN(8);
		__start___param = .;
		KEEP(*(__param))
		__stop___param = .;
		. = ALIGN(4);
		__start_orc_unwind_ip = .;
		KEEP(*(.orc_unwind_ip))
		__stop_orc_unwind_ip = .;
		. = ALIGN(2);
		__start_orc_unwind = .;
		KEEP(*(.orc_unwind))
		__stop_orc_unwind = .;
		. = ALIGN(4096);
		orc_lookup = .;
		KEEP(*(.orc_lookup))
		orc_lookup_end = .;
		/* Room reserved for the symbol tables written after the link. */
		. = ALIGN(8);
		KEEP(*(.kallsyms))
		__end_rodata = .;
	}

	.notes : AT(ADDR(.notes) - LOAD_OFFSET) {
		KEEP(*(.note.Xen))
	}

	/* Text and read-only data are write-protected up to the next 2-MiB
	 * boundary, so that the image mapping keeps its 2-MiB pages there;
	 * the data starts on that boundary and the padding before it is
	 * returned to the page allocator. */
	. = ALIGN(0x200000);
	__end_rodata_hpage_align = .;
	__end_rodata_aligned = .;

	.data : AT(ADDR(.data) - LOAD_OFFSET) {
		_sdata = .;
		KEEP(*(.data..init_task))
		. = ALIGN(4096);
		KEEP(*(.data..page_aligned))
		*(.data..read_mostly)
		/* WARN and BUG sites: their once-only bits are written at run time,
		 * so the table lives with the data. */
		. = ALIGN(8);
		__start___bug_table = .;
		KEEP(*(__bug_table))
		__stop___bug_table = .;
		/* The print-once flags, which clear_warn_once zeroes together: ahead
		 * of the catch-all below, which would take them too. */
		. = ALIGN(8);
		__start_once = .;
		*(.data.once)
		__end_once = .;
		/* Not .data..*: those (the per-CPU template among them) have
		 * their own places. */
		*(.data .data.[0-9a-zA-Z_]*)
		*(.ref.data)
		. = ALIGN(32);
		__start___tracepoints = .;
		KEEP(*(__tracepoints))
		__stop___tracepoints = .;
		_edata = .;
	}

	/* Per-CPU template: linked at 0 so that a variable's address is its
	 * offset in every processor's copy; loaded after the data. */
	. = ALIGN(4096);
	__per_cpu_load = .;
	.data..percpu 0 : AT(__per_cpu_load - LOAD_OFFSET) {
		__per_cpu_start = .;
		KEEP(*(.data..percpu..first))
		. = ALIGN(4096);
		*(.data..percpu..page_aligned)
		*(.data..percpu..read_mostly)
		*(.data..percpu)
		*(.data..percpu..shared_aligned)
		__per_cpu_end = .;
	}
	. = __per_cpu_load + SIZEOF(.data..percpu);
	/* Per-CPU variables the boot processor reaches before %gs holds its
	 * per-CPU base: their copies in the template. */
	init_per_cpu__gdt_page = gdt_page + __per_cpu_load;
	init_per_cpu__irq_stack_union = irq_stack_union + __per_cpu_load;

	/* Start-up code and data: freed when start-up ends. */
	. = ALIGN(4096);
	__init_begin = .;
	.init.text : AT(ADDR(.init.text) - LOAD_OFFSET) {
		_sinittext = .;
		*(.init.text .init.text.*)
		_einittext = .;
	}
	/* Start-up text keeps pages of its own: its protection differs
	 * from that of start-up data. */
	. = ALIGN(4096);
	.init.data : AT(ADDR(.init.data) - LOAD_OFFSET) {
		*(.init.data .init.data.*)
		*(.init.rodata .init.rodata.*)
		. = ALIGN(16);
		__setup_start = .;
		KEEP(*(.init.setup))
		__setup_end = .;
		. = ALIGN(8);
		__initcall_start = .;
		KEEP(*(.initcallearly.init))
		__initcall0_start = .;
		KEEP(*(.initcall0.init)) KEEP(*(.initcall0s.init))
		__initcall1_start = .;
		KEEP(*(.initcall1.init)) KEEP(*(.initcall1s.init))
		__initcall2_start = .;
		KEEP(*(.initcall2.init)) KEEP(*(.initcall2s.init))
		__initcall3_start = .;
		KEEP(*(.initcall3.init)) KEEP(*(.initcall3s.init))
		__initcall4_start = .;
		KEEP(*(.initcall4.init)) KEEP(*(.initcall4s.init))
		__initcall5_start = .;
		KEEP(*(.initcall5.init)) KEEP(*(.initcall5s.init))
		__initcallrootfs_start = .;
		KEEP(*(.initcallrootfs.init)) KEEP(*(.initcallrootfss.init))
		__initcall6_start = .;
		KEEP(*(.initcall6.init)) KEEP(*(.initcall6s.init))
		__initcall7_start = .;
		KEEP(*(.initcall7.init)) KEEP(*(.initcall7s.init))
		__initcall_end = .;
		__con_initcall_start = .;
		KEEP(*(.con_initcall.init))
		__con_initcall_end = .;
		. = ALIGN(8);
		__earlycon_table = .;
		KEEP(*(__earlycon_table))
		__earlycon_table_end = .;
		. = ALIGN(8);
		__ktest_suites_start = .;
		KEEP(*(.ktest_suites))
		__ktest_suites_end = .;
		. = ALIGN(8);
		__ktest_early_start = .;
		KEEP(*(.ktest_early))
		__ktest_early_end = .;
		. = ALIGN(8);
		__kbench_start = .;
		KEEP(*(.kbench))
		__kbench_end = .;
	}
	. = ALIGN(8);
	.altinstructions : AT(ADDR(.altinstructions) - LOAD_OFFSET) {
		__alt_instructions = .;
		KEEP(*(.altinstructions))
		__alt_instructions_end = .;
	}
	.altinstr_replacement : AT(ADDR(.altinstr_replacement) - LOAD_OFFSET) {
		KEEP(*(.altinstr_replacement))
	}
	. = ALIGN(8);
	.parainstructions : AT(ADDR(.parainstructions) - LOAD_OFFSET) {
		__parainstructions = .;
		KEEP(*(.parainstructions))
		__parainstructions_end = .;
	}
	.exit.text : AT(ADDR(.exit.text) - LOAD_OFFSET) {
		*(.exit.text) *(.exit.data)
	}
	. = ALIGN(4096);
	__init_end = .;

	/* The lock-prefix table: freed once boot patching knows no switch
	 * back will come, so it has pages of its own. */
	.smp_locks : AT(ADDR(.smp_locks) - LOAD_OFFSET) {
		__smp_locks = .;
		KEEP(*(.smp_locks))
		. = ALIGN(4096);
		__smp_locks_end = .;
	}

	.bss : AT(ADDR(.bss) - LOAD_OFFSET) {
		__bss_start = .;
		*(.bss..page_aligned)
		*(.bss .bss.* COMMON)
		. = ALIGN(4096);
		__bss_stop = .;
	}

	/* Start-up allocation area (extend_brk). */
	.brk (NOLOAD) : AT(ADDR(.brk) - LOAD_OFFSET) {
		__brk_base = .;
		. += BRK_SIZE;
		__brk_limit = .;
	}

	. = ALIGN(4096);
	_end = .;

	/DISCARD/ : {
		*(.eh_frame) *(.eh_frame_hdr)
		*(.note.GNU-stack) *(.note.gnu.property) *(.comment)
		*(.discard) *(.discard.*)
	}

	.init_array : { *(.init_array) *(.ctors) }
}

ASSERT(SIZEOF(.init_array) == 0, "global constructors are not run in the image")
ASSERT(_end - _text <= 512 * 1024 * 1024, "kernel image bigger than its mapping")
ASSERT(startup_64 == _text, "startup_64 is not the first byte of the image")
