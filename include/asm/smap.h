/* The user-access window on processors with supervisor-mode access
 * prevention: stac opens it, clac closes it.
 *
 * Temporary: both test the flag at run time; the user-access code makes
 * them sites patched at boot. */
#ifndef _ASM_X86_SMAP_H
#define _ASM_X86_SMAP_H

#include <asm/cpufeature.h>

static inline void clac(void)
{
	if (static_cpu_has(X86_FEATURE_SMAP))
		asm volatile(".byte 0x0f,0x01,0xca" : : : "memory");
}

static inline void stac(void)
{
	if (static_cpu_has(X86_FEATURE_SMAP))
		asm volatile(".byte 0x0f,0x01,0xcb" : : : "memory");
}

#endif
