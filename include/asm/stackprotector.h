/* The stack-protector canary. */
#ifndef _ASM_STACKPROTECTOR_H
#define _ASM_STACKPROTECTOR_H

#include <tarel/percpu-defs.h>
#include <tarel/types.h>

DECLARE_PER_CPU(unsigned long, stack_canary);

/* A canary from random bits and the time-stamp counter (the counter
 * alone would be predictable).  The lowest byte is 0, so that a string
 * overrun cannot copy the canary. */
static inline unsigned long stack_canary_mix(unsigned long random, u64 tsc)
{
	unsigned long canary = random + tsc + (tsc << 32UL);

	return canary & ~0xffUL;
}

/* A new task's canary: random, lowest byte 0. */
static inline unsigned long stack_canary_value(unsigned long random)
{
	return random & ~0xffUL;
}

#endif
