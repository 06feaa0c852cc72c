/* BLAKE2s (RFC 7693): 32-bit words, 64-byte blocks, digests of 1 to 32
 * bytes and optional keys of up to 32 bytes.  A library hash called
 * directly, not through the algorithm registry: the random pool keeps its
 * input as a BLAKE2s state and derives its keys with keyed BLAKE2s.
 *
 * A state belongs to its caller; whoever shares one between threads
 * serialises access.  Callers pass digest lengths 1 to 32 and key lengths
 * 0 to 32: nothing checks them. */
#ifndef _CRYPTO_BLAKE2S_H
#define _CRYPTO_BLAKE2S_H

#include <asm/string.h>
#include <tarel/types.h>

enum blake2s_lengths {
	BLAKE2S_BLOCK_SIZE = 64,
	BLAKE2S_HASH_SIZE = 32,
	BLAKE2S_KEY_SIZE = 32,

	BLAKE2S_128_HASH_SIZE = 16,
	BLAKE2S_160_HASH_SIZE = 20,
	BLAKE2S_224_HASH_SIZE = 28,
	BLAKE2S_256_HASH_SIZE = 32,
};

struct blake2s_state {
	u32 h[8];
	/* The byte counter, low word first. */
	u32 t[2];
	/* f[0] is all ones for the last block; f[1] (last node) stays 0. */
	u32 f[2];
	u8 buf[BLAKE2S_BLOCK_SIZE];
	/* Bytes pending in buf, 0 to 64: the last block of the data is held
	 * back even when full, so that final compresses it as the last. */
	unsigned int buflen;
	unsigned int outlen;
};

/* The SHA-256 initial hash values, as RFC 7693 prescribes. */
enum blake2s_iv {
	BLAKE2S_IV0 = 0x6A09E667UL,
	BLAKE2S_IV1 = 0xBB67AE85UL,
	BLAKE2S_IV2 = 0x3C6EF372UL,
	BLAKE2S_IV3 = 0xA54FF53AUL,
	BLAKE2S_IV4 = 0x510E527FUL,
	BLAKE2S_IV5 = 0x9B05688CUL,
	BLAKE2S_IV6 = 0x1F83D9ABUL,
	BLAKE2S_IV7 = 0x5BE0CD19UL,
};

extern "C" {
void blake2s_update(struct blake2s_state *state, const u8 *in, size_t inlen);
/* Writes outlen bytes of digest and wipes the whole state. */
void blake2s_final(struct blake2s_state *state, u8 *out);
/* Compresses nblocks consecutive blocks, adding inc to the byte counter
 * before each (64 whenever more than one block is given). */
void blake2s_compress_generic(struct blake2s_state *state, const u8 *block, size_t nblocks,
			      const u32 inc);
/* Checks the implementation against the table of expected digests,
 * printing each failure; true when all passed. */
bool blake2s_selftest(void);
}

static inline void __blake2s_init(struct blake2s_state *state, size_t outlen, const void *key,
				  size_t keylen)
{
	/* The parameter block's first word: digest length, key length,
	 * fan-out 1 and depth 1. */
	state->h[0] = BLAKE2S_IV0 ^ (0x01010000 | (u32)keylen << 8 | (u32)outlen);
	state->h[1] = BLAKE2S_IV1;
	state->h[2] = BLAKE2S_IV2;
	state->h[3] = BLAKE2S_IV3;
	state->h[4] = BLAKE2S_IV4;
	state->h[5] = BLAKE2S_IV5;
	state->h[6] = BLAKE2S_IV6;
	state->h[7] = BLAKE2S_IV7;
	state->t[0] = 0;
	state->t[1] = 0;
	state->f[0] = 0;
	state->f[1] = 0;
	state->buflen = 0;
	state->outlen = (unsigned int)outlen;
	if (keylen) {
		/* The key, zero-padded, is the first block, pending like any
		 * other. */
		memcpy(state->buf, key, keylen);
		memset(&state->buf[keylen], 0, BLAKE2S_BLOCK_SIZE - keylen);
		state->buflen = BLAKE2S_BLOCK_SIZE;
	}
}

static inline void blake2s_init(struct blake2s_state *state, const size_t outlen)
{
	__blake2s_init(state, outlen, nullptr, 0);
}

static inline void blake2s_init_key(struct blake2s_state *state, const size_t outlen,
				    const void *key, const size_t keylen)
{
	memset(state, 0, sizeof(*state));
	__blake2s_init(state, outlen, key, keylen);
}

/* One-shot hash: initialise (keyed when keylen is not 0), update, final. */
static inline void blake2s(u8 *out, const u8 *in, const u8 *key, const size_t outlen,
			   const size_t inlen, const size_t keylen)
{
	struct blake2s_state state;

	if (keylen)
		blake2s_init_key(&state, outlen, key, keylen);
	else
		blake2s_init(&state, outlen);
	blake2s_update(&state, in, inlen);
	blake2s_final(&state, out);
}

#endif
