/* SipHash: a keyed pseudo-random function for values an outside observer
 * must not predict (hashed pointers in logs, network identifiers) and for
 * hash tables that face outside input.
 *
 * The siphash family is SipHash-2-4 with a 64-bit result; the hsiphash
 * family, for hash tables, is SipHash-1-3 cut to 32 bits.  The fixed-arity
 * forms equal the buffer form over their arguments' little-endian bytes
 * taken in argument order.  The owner of a key draws it from a random
 * source; these functions only read it. */
#ifndef _TAREL_SIPHASH_H
#define _TAREL_SIPHASH_H

#include <tarel/types.h>

typedef struct {
	u64 key[2];
} siphash_key_t;

typedef struct {
	unsigned long key[2];
} hsiphash_key_t;

/* The published SipHash initialisation constants. */
#define SIPHASH_CONST_0 0x736f6d6570736575ULL
#define SIPHASH_CONST_1 0x646f72616e646f6dULL
#define SIPHASH_CONST_2 0x6c7967656e657261ULL
#define SIPHASH_CONST_3 0x7465646279746573ULL

static inline u64 siphash_rol64(u64 word, unsigned int shift)
{
	return (word << shift) | (word >> (64 - shift));
}

/* One SipHash round over the four state words. */
#define SIPHASH_ROUND(v0, v1, v2, v3)                                            \
	do {                                                                     \
		(v0) += (v1);                                                    \
		(v1) = siphash_rol64((v1), 13);                                  \
		(v1) ^= (v0);                                                    \
		(v0) = siphash_rol64((v0), 32);                                  \
		(v2) += (v3);                                                    \
		(v3) = siphash_rol64((v3), 16);                                  \
		(v3) ^= (v2);                                                    \
		(v0) += (v3);                                                    \
		(v3) = siphash_rol64((v3), 21);                                  \
		(v3) ^= (v0);                                                    \
		(v2) += (v1);                                                    \
		(v1) = siphash_rol64((v1), 17);                                  \
		(v1) ^= (v2);                                                    \
		(v2) = siphash_rol64((v2), 32);                                  \
	} while (0)

extern "C" {
u64 __siphash_unaligned(const void *data, size_t len, const siphash_key_t *key);
u64 siphash_1u64(const u64 first, const siphash_key_t *key);
u64 siphash_2u64(const u64 first, const u64 second, const siphash_key_t *key);
u64 siphash_3u64(const u64 first, const u64 second, const u64 third, const siphash_key_t *key);
u64 siphash_4u64(const u64 first, const u64 second, const u64 third, const u64 forth,
		 const siphash_key_t *key);
u64 siphash_1u32(const u32 first, const siphash_key_t *key);
u64 siphash_3u32(const u32 first, const u32 second, const u32 third, const siphash_key_t *key);

u32 __hsiphash_unaligned(const void *data, size_t len, const hsiphash_key_t *key);
u32 hsiphash_1u32(const u32 first, const hsiphash_key_t *key);
u32 hsiphash_2u32(const u32 first, const u32 second, const hsiphash_key_t *key);
u32 hsiphash_3u32(const u32 first, const u32 second, const u32 third, const hsiphash_key_t *key);
u32 hsiphash_4u32(const u32 first, const u32 second, const u32 third, const u32 forth,
		  const hsiphash_key_t *key);
}

#endif
