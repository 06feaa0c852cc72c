/* Empty symbol tables for the first link of the image: the same symbols as
 * the generated tables (scripts/kallsyms.py), so that every link of the
 * image has the same symbol set. */
	.section .kallsyms, "a"
	.balign 8
	.globl kallsyms_num_syms, kallsyms_relative_base, kallsyms_offsets
	.globl kallsyms_names, kallsyms_markers, kallsyms_token_table
	.globl kallsyms_token_index
kallsyms_num_syms:
kallsyms_relative_base:
kallsyms_offsets:
kallsyms_names:
kallsyms_markers:
kallsyms_token_table:
kallsyms_token_index:
	.quad 0
	.section .note.GNU-stack, "", @progbits
