/* Random numbers from the kernel's pool.
 *
 * Temporary: until the random pool lands (drivers/char/random.cc is then
 * replaced), a stand-in generator seeded from the time-stamp counter serves
 * them.  Its output is fit for hash seeds, not for keys. */
#ifndef _LINUX_RANDOM_H
#define _LINUX_RANDOM_H

#include <linux/types.h>

extern "C" {
/* Fills buf with nbytes random bytes; never fails. */
void get_random_bytes(void *buf, int nbytes);
u32 get_random_u32(void);
u64 get_random_u64(void);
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
