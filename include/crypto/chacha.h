/* The ChaCha20 block function (RFC 7539, section 2.3) as a library
 * function: the caller lays out the 16-word state (constants, key, block
 * counter, nonce) and keeps it; each call writes one 64-byte block of key
 * stream and advances the counter. */
#ifndef _CRYPTO_CHACHA_H
#define _CRYPTO_CHACHA_H

#include <tarel/types.h>

#define CHACHA_KEY_SIZE 32
#define CHACHA_BLOCK_SIZE 64
#define CHACHA_STATE_WORDS (CHACHA_BLOCK_SIZE / sizeof(u32))

/* "expand 32-byte k", the first four words of every state. */
#define CHACHA_CONSTANT_EXPA 0x61707865U
#define CHACHA_CONSTANT_ND_3 0x3320646eU
#define CHACHA_CONSTANT_2_BY 0x79622d32U
#define CHACHA_CONSTANT_TE_K 0x6b206574U

extern "C" {
/* One block of state's key stream into stream; word 12 (the block
 * counter) then grows by one, modulo 2^32, with no carry into word 13. */
void chacha20_block(u32 *state, u8 *stream);
}

#endif
