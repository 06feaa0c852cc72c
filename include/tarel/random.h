/* Random numbers from the kernel's pool.
 *
 * Temporary: until the random pool lands (drivers/char/random.cc is then
 * replaced), a stand-in generator seeded from the time-stamp counter serves
 * them.  Its output is fit for hash seeds, not for keys. */
#ifndef _TAREL_RANDOM_H
#define _TAREL_RANDOM_H

#include <tarel/types.h>

struct notifier_block;

extern "C" {
/* Fills buf with nbytes random bytes; never fails. */
void get_random_bytes(void *buf, int nbytes);
u32 get_random_u32(void);
u64 get_random_u64(void);
/* Mixes data that differs between machines or boots into the pool; gives
 * no credit for entropy. */
void add_device_randomness(const void *buf, unsigned int size);
/* Mixes the timing of an interrupt event on line irq into the pool. */
void add_interrupt_randomness(int irq, int irq_flags);
/* Fills buf from the processor's random instruction only, 8 bytes at a
 * time; returns the bytes filled, fewer than nbytes when the instruction
 * is missing or keeps failing.  Never sleeps. */
int get_random_bytes_arch(void *buf, int nbytes);
/* Registers a callback for the moment the pool is fully seeded: 0, or
 * -EALREADY when it is seeded already (nothing is then registered). */
int register_random_ready_notifier(struct notifier_block *nb);
}

static inline unsigned int get_random_int(void)
{
	return get_random_u32();
}
static inline unsigned long get_random_long(void)
{
	return get_random_u64();
}

#endif
