/* Process-image details the processor code provides: the ELF hardware
 * capability words and the alignment rule for file mappings. */
#ifndef _ASM_X86_ELF_H
#define _ASM_X86_ELF_H

#include <tarel/types.h>

/* Which tasks the mapping alignment applies to. */
#define ALIGN_VA_32 (1 << 0)
#define ALIGN_VA_64 (1 << 1)

/* Mappings whose addresses differ only in the masked bits alias in some
 * instruction caches: such mappings are aligned, with the random bits
 * keeping the randomisation. */
struct va_alignment {
	int flags;
	unsigned long mask;
	unsigned long bits;
};

extern "C" {
extern struct va_alignment va_align;
/* The second ELF hardware-capability word (AT_HWCAP2). */
extern u32 elf_hwcap2;
/* Personality flags forced on every 32-bit program ("noexec32="). */
extern int force_personality32;
}

#endif
