/* The real-mode blob's relocation, shared with its host test. */
#ifndef _ARCH_X86_REALMODE_REALMODE_H
#define _ARCH_X86_REALMODE_REALMODE_H

#include <tarel/types.h>

/* Relocates the blob copied at base to the physical address phys with
 * the build's table (rel). */
void apply_real_mode_relocs(unsigned char *base, u32 phys, const u32 *rel);

#endif
