/* Bounds of the image's sections, defined by the linker script. */
#ifndef _ASM_SECTIONS_H
#define _ASM_SECTIONS_H

extern "C" {
extern char _text[], _stext[], _etext[];
extern char _sdata[], _edata[];
extern char __bss_start[], __bss_stop[];
extern char __brk_base[], __brk_limit[];
extern char _end[];
extern char __init_begin[], __init_end[];
extern char _sinittext[], _einittext[];
extern char __start_rodata[], __end_rodata[];
/* The 2-MiB boundary after read-only data, where the data starts. */
extern char __end_rodata_hpage_align[], __end_rodata_aligned[];
extern char __per_cpu_start[], __per_cpu_end[], __per_cpu_load[];
extern char __start_once[], __end_once[];
#ifdef TAREL_HOSTED
/* Host programs: the linker's bounds of the section "tarel_lock_text". */
extern char __lock_text_start[] __asm__("__start_tarel_lock_text");
extern char __lock_text_end[] __asm__("__stop_tarel_lock_text");
#else
/* The lock and unlock entry points of every lock kind. */
extern char __lock_text_start[], __lock_text_end[];
#endif
}

#endif
