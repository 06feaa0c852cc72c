/* The processor's random-number instructions: RDRAND (a conditioned
 * generator that may run dry under load, so each word is tried a few
 * times) and RDSEED (raw entropy, tried once). */
#ifndef _ASM_X86_ARCHRANDOM_H
#define _ASM_X86_ARCHRANDOM_H

#include <asm/cpufeature.h>
#include <tarel/types.h>

#define RDRAND_RETRY_LOOPS 10

#ifdef TAREL_HOSTED
/* Host tests script the instructions (tests/host/support/fake_cpu.cc);
 * unset, they never succeed. */
extern "C" bool (*tarel_host_rdrand)(unsigned long *v);
extern "C" bool (*tarel_host_rdseed)(unsigned long *v);
#endif

static inline bool rdrand_long(unsigned long *v)
{
	for (int retry = RDRAND_RETRY_LOOPS; retry; retry--) {
		bool ok;

#ifdef TAREL_HOSTED
		ok = tarel_host_rdrand && tarel_host_rdrand(v);
#else
		__asm__ __volatile__("rdrand %0" : "=r"(*v), "=@ccc"(ok));
#endif
		if (ok)
			return true;
	}
	return false;
}

static inline bool rdseed_long(unsigned long *v)
{
	bool ok;

#ifdef TAREL_HOSTED
	ok = tarel_host_rdseed && tarel_host_rdseed(v);
#else
	__asm__ __volatile__("rdseed %0" : "=r"(*v), "=@ccc"(ok));
#endif
	return ok;
}

/* False when the processor lacks the instruction or every try failed. */
static inline bool arch_get_random_long(unsigned long *v)
{
	return static_cpu_has(X86_FEATURE_RDRAND) && rdrand_long(v);
}

static inline bool arch_get_random_seed_long(unsigned long *v)
{
	return static_cpu_has(X86_FEATURE_RDSEED) && rdseed_long(v);
}

#endif
