/* The user-access window and the speculation barrier of the user-access
 * routines.
 *
 * With supervisor-mode access prevention (feature flag smap, CR4.SMAP on),
 * the kernel reaches user pages only while EFLAGS.AC is set: STAC opens
 * the window, CLAC closes it.  Every path out of a user access, the
 * fix-ups included, must close it again: a stale AC flag would open user
 * memory to every later kernel access.
 *
 * The barrier (LFENCE, or MFENCE where the processor code found that only
 * MFENCE orders loads, flag mfence_rdtsc) stands between a range check and
 * the first user load, so that a mispredicted check cannot feed a load.
 *
 * Both choices are alternative sites, patched at boot for the boot
 * processor: STAC and CLAC where it has SMAP (no-ops elsewhere), MFENCE in
 * place of LFENCE where it has mfence_rdtsc.  Nothing reaches user memory
 * before the patching.  Host test processes run at CPL 3, where STAC and
 * CLAC fault: their builds never open the window, and their barrier tests
 * the flag at run time. */
#ifndef _ASM_X86_SMAP_H
#define _ASM_X86_SMAP_H

#include <asm/alternative.h>
#include <asm/cpufeatures.h>

#ifdef __ASSEMBLY__

#ifdef TAREL_HOSTED
.macro ASM_STAC
.endm
.macro ASM_CLAC
.endm
.macro ASM_BARRIER_NOSPEC
	lfence
.endm
#else
.macro ASM_STAC
	ALTERNATIVE "", "stac", X86_FEATURE_SMAP
.endm
.macro ASM_CLAC
	ALTERNATIVE "", "clac", X86_FEATURE_SMAP
.endm
.macro ASM_BARRIER_NOSPEC
	ALTERNATIVE "lfence", "mfence", X86_FEATURE_MFENCE_RDTSC
.endm
#endif

#else /* !__ASSEMBLY__ */

#include <asm/cpufeature.h>

static __always_inline void stac(void)
{
#ifndef TAREL_HOSTED
	alternative("", "stac", X86_FEATURE_SMAP);
#endif
}

static __always_inline void clac(void)
{
#ifndef TAREL_HOSTED
	alternative("", "clac", X86_FEATURE_SMAP);
#endif
}

static __always_inline void barrier_nospec(void)
{
#ifdef TAREL_HOSTED
	if (static_cpu_has(X86_FEATURE_MFENCE_RDTSC))
		__asm__ __volatile__("mfence" ::: "memory");
	else
		__asm__ __volatile__("lfence" ::: "memory");
#else
	alternative("lfence", "mfence", X86_FEATURE_MFENCE_RDTSC);
#endif
}

#endif /* __ASSEMBLY__ */

#endif
