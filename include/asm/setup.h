#ifndef _ASM_SETUP_H
#define _ASM_SETUP_H

#include <tarel/compiler.h>
#include <uapi/asm/bootparam.h>

#define COMMAND_LINE_SIZE 2048

extern "C" {
extern char boot_command_line[];
extern struct boot_params boot_params;
extern unsigned long phys_base;
extern unsigned long page_offset_base;
extern u64 __supported_pte_mask;

/* The start-up allocation area (brk): its current end, and blocks from
 * it while it is open. */
extern unsigned long _brk_start, _brk_end;
void *extend_brk(size_t size, size_t align);
/* Control register 4 as the other processors should start with it. */
extern unsigned long mmu_cr4_features;

__noreturn void x86_64_start_kernel(char *real_mode_data);
__noreturn void x86_64_start_reservations(char *real_mode_data);
void x86_early_init_platform_quirks(void);
void load_ucode_bsp(void);
}

#endif
