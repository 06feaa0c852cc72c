/* Fast random numbers that are hard to guess but not of cryptographic
 * quality.
 *
 * The system-wide generator keeps a SipHash state per processor, seeded
 * weakly at start-up and reseeded from the kernel's random source once it
 * is ready.  The caller-owned generator is the four-register Tausworthe
 * generator (taus113): its state is the caller's, to seed and to protect,
 * for reproducible or private streams. */
#ifndef _TAREL_PRANDOM_H
#define _TAREL_PRANDOM_H

#include <tarel/percpu-defs.h>
#include <tarel/types.h>

struct rnd_state {
	u32 s1, s2, s3, s4;
};

/* Four SipHash state words; after seeding none of them is 0 (the all-zero
 * state is a fixed point of the round). */
struct siprand_state {
	unsigned long v0, v1, v2, v3;
};

DECLARE_PER_CPU(struct siprand_state, net_rand_state);

extern "C" {
u32 prandom_u32(void);
void prandom_bytes(void *buf, size_t nbytes);
void prandom_seed(u32 entropy);
u32 prandom_u32_state(struct rnd_state *state);
void prandom_bytes_state(struct rnd_state *state, void *buf, size_t nbytes);
void prandom_seed_full_state(struct rnd_state __percpu *pcpu_state);
}

#endif
