/* The processor's random-number instruction (RDRAND).  It may run dry
 * under load, so each word is tried a few times before giving up. */
#ifndef _ASM_X86_ARCHRANDOM_H
#define _ASM_X86_ARCHRANDOM_H

#include <asm/cpufeature.h>
#include <tarel/types.h>

#define RDRAND_RETRY_LOOPS 10

static inline bool rdrand_long(unsigned long *v)
{
	for (int retry = RDRAND_RETRY_LOOPS; retry; retry--) {
		bool ok;

		__asm__ __volatile__("rdrand %0" : "=r"(*v), "=@ccc"(ok));
		if (ok)
			return true;
	}
	return false;
}

/* False when the processor lacks the instruction or every try failed. */
static inline bool arch_get_random_long(unsigned long *v)
{
	return static_cpu_has(X86_FEATURE_RDRAND) && rdrand_long(v);
}

#endif
