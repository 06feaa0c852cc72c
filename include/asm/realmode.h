/* The real-mode trampoline below 1 MiB, through which other processors
 * start and through which the machine resumes and restarts in real mode. */
#ifndef _ASM_REALMODE_H
#define _ASM_REALMODE_H

#include <tarel/types.h>

/* At the start of the blob: offsets within the blob until it is
 * relocated, physical addresses after. */
struct real_mode_header {
	u32 text_start;
	u32 ro_end;
	u32 trampoline_start;
	u32 trampoline_status;
	u32 trampoline_header;
	u32 trampoline_pgd;
	u32 wakeup_start;
	u32 wakeup_header;
	u32 machine_real_restart_asm;
	u32 machine_real_restart_seg;
};

/* Inside the blob: where and how a starting processor enters the kernel. */
struct trampoline_header {
	u64 start;	/* the 64-bit entry */
	u64 efer;
	u32 cr4;
	u32 flags;
};

extern "C" {
/* The copy below 1 MiB, once its memory is reserved. */
extern struct real_mode_header *real_mode_header;
/* The CR4 value in the trampoline header, once the blob is in place. */
extern u32 *trampoline_cr4_features;

void reserve_real_mode(void);
void set_real_mode_mem(phys_addr_t mem);
}

#endif
