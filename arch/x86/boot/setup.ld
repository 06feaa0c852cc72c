OUTPUT_FORMAT("elf64-x86-64")
ENTRY(_start)
SECTIONS { . = 0; .text : { *(.text*) *(.data*) *(.bss*) } /DISCARD/ : { *(.note*) } }
