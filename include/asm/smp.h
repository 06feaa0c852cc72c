/* The current processor's number. */
#ifndef _ASM_X86_SMP_H
#define _ASM_X86_SMP_H

/* Only the boot processor runs until the other processors are brought up,
 * so its number, 0, is the answer for now.  Bringing up the other
 * processors replaces this with the per-CPU "cpu_number" read through the
 * per-CPU segment. */
static inline int raw_smp_processor_id(void)
{
	return 0;
}

#endif
