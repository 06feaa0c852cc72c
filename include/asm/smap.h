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
 * Temporary: both choices test the boot processor's capability word at run
 * time; boot-time code patching will put the chosen instruction in place.
 * The flags test clobbers EFLAGS, which no caller keeps live across them.
 * Host test processes run at CPL 3, where STAC and CLAC fault: their
 * builds never open the window. */
#ifndef _ASM_X86_SMAP_H
#define _ASM_X86_SMAP_H

#include <asm/cpufeatures.h>

/* Offset of x86_capability in struct cpuinfo_x86 (checked in
 * arch/x86/lib/usercopy_64.cc). */
#define CPUINFO_x86_capability 24

/* The byte of boot_cpu_data holding a feature bit, and its mask there. */
#define X86_FEATURE_BYTE(bit) (CPUINFO_x86_capability + ((bit) >> 3))
#define X86_FEATURE_MASK(bit) (1 << ((bit) & 7))

#ifdef __ASSEMBLY__

#ifdef TAREL_HOSTED
.macro ASM_STAC
.endm
.macro ASM_CLAC
.endm
#else
.macro ASM_STAC
	testb	$X86_FEATURE_MASK(X86_FEATURE_SMAP), boot_cpu_data+X86_FEATURE_BYTE(X86_FEATURE_SMAP)(%rip)
	jz	.Lstac_done\@
	stac
.Lstac_done\@:
.endm
.macro ASM_CLAC
	testb	$X86_FEATURE_MASK(X86_FEATURE_SMAP), boot_cpu_data+X86_FEATURE_BYTE(X86_FEATURE_SMAP)(%rip)
	jz	.Lclac_done\@
	clac
.Lclac_done\@:
.endm
#endif

.macro ASM_BARRIER_NOSPEC
	testb	$X86_FEATURE_MASK(X86_FEATURE_MFENCE_RDTSC), boot_cpu_data+X86_FEATURE_BYTE(X86_FEATURE_MFENCE_RDTSC)(%rip)
	jz	.Llfence\@
	mfence
	jmp	.Lnospec_done\@
.Llfence\@:
	lfence
.Lnospec_done\@:
.endm

#else /* !__ASSEMBLY__ */

#include <asm/cpufeature.h>

static __always_inline void stac(void)
{
#ifndef TAREL_HOSTED
	if (static_cpu_has(X86_FEATURE_SMAP))
		__asm__ __volatile__("stac" ::: "memory");
#endif
}

static __always_inline void clac(void)
{
#ifndef TAREL_HOSTED
	if (static_cpu_has(X86_FEATURE_SMAP))
		__asm__ __volatile__("clac" ::: "memory");
#endif
}

static __always_inline void barrier_nospec(void)
{
	if (static_cpu_has(X86_FEATURE_MFENCE_RDTSC))
		__asm__ __volatile__("mfence" ::: "memory");
	else
		__asm__ __volatile__("lfence" ::: "memory");
}

#endif /* __ASSEMBLY__ */

#endif
